# bash completion of tkr-tool: its commands, each command's options and
# operands, table names after --table, directories after -C, files where a
# command takes one. Stands alone: it needs nothing of the bash-completion
# package's helpers.

_tkr_tool() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="init demo export import report find check backup help"
    local tables="SETUP BOOKHDR BOOKDET BOOKAUTH CATLKP PUBLKP COVLKP LOCLKP"
    COMPREPLY=()

    # The catalogue's directory and the command, wherever they stand.
    local dir=. command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -C) ((i + 1 < COMP_CWORD)) && dir=${COMP_WORDS[i + 1]}; ((i++)) ;;
            -o | --table) ((i++)) ;;
            -*) ;;
            *) [[ -z $command ]] && command=${COMP_WORDS[i]} ;;
        esac
    done

    case $prev in
        -C)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
        -o)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        --table)
            # The catalogue's tables, and any other table of the directory.
            local file others=
            for file in "${dir/#\~/$HOME}"/*.[Dd][Bb]; do
                [[ -e $file ]] || continue
                file=${file##*/}
                others+=" ${file%.*}"
            done
            mapfile -t COMPREPLY < <(compgen -W "$tables$others" -- "$cur")
            return 0
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "-C --help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return 0
    fi

    local options= operands= files=
    case $command in
        init | demo | check) options="--help" ;;
        export) options="--table --catalogue -o --bom --unprotected --help" ;;
        import) options="--dry-run --help" files=csv ;;
        report) options="-o --help" operands="title investment category author" ;;
        find) options="--csv --help" ;;
        backup) options="--tar --help" files=any ;;
        help) operands=$commands ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -n $operands ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$operands" -- "$cur")
    elif [[ $files == csv ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[Cc][Ss][Vv]' -- "$cur")
    elif [[ $files == any ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}

complete -F _tkr_tool tkr-tool
