# bash completion for veltrim-cli: its commands, each command's options, the items of integrate,
# and file names where a path goes.
_veltrim_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'encrypt decrypt wipe integrate --help --version' -- "$cur"))
        return
    fi
    # A descriptor number follows --password-fd, a count of cores --jobs.
    [ "$prev" = --password-fd ] || [ "$prev" = --jobs ] && return

    local options
    case ${COMP_WORDS[1]} in
    encrypt) options='--wipe-source --cross-mounts --password-fd --jobs --verbose -v' ;;
    decrypt) options='--password-fd --jobs --verbose -v' ;;
    wipe) options='--cross-mounts --jobs --verbose -v' ;;
    integrate)
        COMPREPLY=($(compgen -W '--remove file-type menu shortcut' -- "$cur"))
        return
        ;;
    *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        # One name a line, so that blanks in names stay. decrypt takes folders and files ending in
        # .ciphered, in any letter case.
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        if [ "${COMP_WORDS[1]}" = decrypt ]; then
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[Cc][Ii][Pp][Hh][Ee][Rr][Ee][Dd]' -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
    fi
}
complete -F _veltrim_cli veltrim-cli
