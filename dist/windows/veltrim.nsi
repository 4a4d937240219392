; The Windows installer: per user, so no administrator rights are asked for. It puts the programs
; into the user's own program folder, adds a Start-menu shortcut and registers its uninstaller for
; the user only. The uninstaller first undoes the desktop integration that the program itself wrote.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<deployed folder> -DSIZE_KB=<its size>
;          -DFILES=<file list.nsh> -DFOLDERS=<folder list.nsh> -DICON=<veltrim.ico>
;          -DOUTFILE=<installer.exe> veltrim.nsi
; FILES holds the uninstaller's REMOVE_FILE lines for the files STAGE holds and FOLDERS its
; REMOVE_FOLDER lines for its folders, so that only what was installed is removed, whatever else the user put into
; the folder. LICENSE names the program's licence text shown on the licence page (by default the
; LICENSE file at the top of the source).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; A file that cannot be written stops the installation (Retry or Cancel): skipping it would leave
; one version's files mixed with another's.
AllowSkipFiles off

; The uninstaller is written while the installer is made: it is signed the same way (SIGN: a
; command that signs the file it is given in place).
!ifdef SIGN
    !uninstfinalize '${SIGN} "%1"'
!endif

!include "LogicLib.nsh"
!include "MUI2.nsh"

!ifndef LICENSE
    !define LICENSE "${__FILEDIR__}\..\..\LICENSE"
!endif

!define NAME "Вельтрим"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrim"
!define CLASSES "Software\Classes"
; The mutex that every running copy of the program holds (platform/Running.h).
!define RUNNING_MARK "Local\Veltrim.Running"
!define README "README.txt"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы ${NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "Veltrim developers"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Veltrim developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\veltrim.exe"
!insertmacro MUI_PAGE_WELCOME
; The GPL asks for no acceptance to use the program: the page informs, and its button only goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Вельтрим — свободная программа (GPL-3.0-or-later). Принимать лицензию не нужно, чтобы пользоваться программой: она даёт право распространять и изменять её. Библиотеки Qt в папке программы распространяются по LGPL-3.0-only."
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; It asks for a restart when a file could only be marked for removal at the next one.
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Russian"

; Waits until no copy of the program runs: the system locks a running program's files, so they could
; be neither replaced nor removed. The user is asked to close it; Cancel (and a silent run, at once)
; ends the installer or uninstaller with exit code 2 before it has changed anything.
!macro REQUIRE_PROGRAM_CLOSED UN
Function ${UN}requireProgramClosed
    Push $0
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
        ${If} $0 = 0
            ${Break}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Программа ${NAME} сейчас запущена. Закройте все её окна и нажмите «Повтор»." \
            /SD IDCANCEL IDRETRY again
        SetErrorLevel 2
        Quit
        again:
    ${Loop}
    Pop $0
FunctionEnd
!macroend
!insertmacro REQUIRE_PROGRAM_CLOSED ""
!insertmacro REQUIRE_PROGRAM_CLOSED "un."

Function .onInit
    ; The user's own folders: Start menu and program data of this user, not of all users.
    SetShellVarContext current
    Call requireProgramClosed
FunctionEnd

Function un.onInit
    SetShellVarContext current
    Call un.requireProgramClosed
FunctionEnd

Section
    ; The program may have been started while the pages were shown.
    Call requireProgramClosed
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\veltrim.exe" "" "$INSTDIR\veltrim.exe" 0 \
        SW_SHOWNORMAL "" "Программа шифровки файлов пользователя на компьютере"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Veltrim developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\veltrim.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "Программа шифровки файлов пользователя на компьютере"
    ; The program has no web site: its help is the text installed beside it.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\${README}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Readme" "$INSTDIR\${README}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Removes one installed file now or, when it cannot go now, at the next restart. $R8 counts the
; files that wait for the restart, $R9 those that stay with neither: a file that the system said was
; deleted but is still there (wine says so of a file it may not unlink) counts among them.
!macro REMOVE_FILE FILE
    ClearErrors
    SetRebootFlag false
    Delete /REBOOTOK "${FILE}"
    ${If} ${RebootFlag}
        IntOp $R8 $R8 + 1
    ${ElseIf} ${Errors}
    ${OrIf} ${FileExists} "${FILE}"
        IntOp $R9 $R9 + 1
    ${EndIf}
!macroend

; A folder of the program goes when it is empty; while a file in it waits for the restart, the
; folder waits with it.
!macro REMOVE_FOLDER FOLDER
    ${If} ${RebootFlag}
        RMDir /REBOOTOK "${FOLDER}"
    ${Else}
        RMDir "${FOLDER}"
    ${EndIf}
!macroend

Section "Uninstall"
    Call un.requireProgramClosed
    ; The file type, the Explorer menu entry and the desktop shortcut, if the program wrote them:
    ; they would name a program that is gone. The program's removal keeps the type's own keys, which
    ; nothing else uses once the program is gone.
    nsExec::Exec '"$INSTDIR\veltrim-cli.exe" integrate --remove'
    Pop $0
    DeleteRegKey /ifnosubkeys HKCU "${CLASSES}\cipheredfile\shell"
    DeleteRegKey /ifnosubkeys HKCU "${CLASSES}\cipheredfile"
    ; The program's removal opens the extension's key to read its class: it leaves an empty one
    ; behind when there was none.
    ReadRegStr $0 HKCU "${CLASSES}\.ciphered" ""
    ${If} $0 == "cipheredfile"
    ${OrIf} $0 == ""
        DeleteRegKey /ifnosubkeys HKCU "${CLASSES}\.ciphered"
    ${EndIf}

    ; Each file that cannot be removed now is marked for removal at the next restart (the finish
    ; page then asks for one). One that cannot even be marked keeps the uninstaller and its entry,
    ; and the uninstallation ends as failed, naming the folder.
    StrCpy $R8 0
    StrCpy $R9 0
    !include "${FILES}"
    ${If} $R8 > 0
        SetRebootFlag true
    ${EndIf}
    ${If} $R9 > 0
        MessageBox MB_OK|MB_ICONSTOP "Не все файлы программы удалось удалить из папки «$INSTDIR». Закройте программы, которые могут ими пользоваться, и запустите удаление ещё раз." \
            /SD IDOK
        SetErrorLevel 2
        Abort "Удаление не завершено: остались файлы программы."
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    !include "${FOLDERS}"
    !insertmacro REMOVE_FOLDER "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
