; The Windows installer: per user, so no administrator rights are asked for. It puts the programs
; into the user's own program folder, adds a Start-menu shortcut and registers its uninstaller for
; the user only. The uninstaller first undoes the desktop integration that the program itself wrote.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<deployed folder> -DSIZE_KB=<its size>
;          -DFILES=<file list.nsh> -DICON=<veltrim.ico> -DOUTFILE=<installer.exe> veltrim.nsi
; FILES holds the uninstaller's Delete and RMDir lines for what STAGE holds, so that only what was
; installed is removed, whatever else the user put into the folder. LICENSE names the program's
; licence text shown on the licence page (by default the LICENSE file at the top of the source).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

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
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    ; The user's own folders: Start menu and program data of this user, not of all users.
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\veltrim.exe" "" "$INSTDIR\veltrim.exe" 0 \
        SW_SHOWNORMAL "" "Программа шифровки файлов пользователя на компьютере"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Veltrim developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\veltrim.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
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

    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
