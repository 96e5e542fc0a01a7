# bash completion for kxtunectl
_kxtunectl() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local words=("${COMP_WORDS[@]:1:COMP_CWORD-1}")
    # --pid and its process id come before the command.
    if [[ ${words[0]} == --pid ]]; then
        if ((${#words[@]} == 1)); then
            COMPREPLY=($(compgen -W "$(pgrep -x kxtune 2>/dev/null)" -- "$current"))
            return
        fi
        words=("${words[@]:2}")
    fi
    if ((${#words[@]} == 0)); then
        COMPREPLY=($(compgen -W "status tune up down fine scan preset store volume mute unmute
            watch receivers help --help --pid" -- "$current"))
        return
    fi
    ((${#words[@]} == 1)) || return
    case ${words[0]} in
        fine | scan) COMPREPLY=($(compgen -W "up down" -- "$current")) ;;
        preset | store) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10 11 12 A B C" -- "$current")) ;;
        volume) COMPREPLY=($(compgen -W "0 1 2 3" -- "$current")) ;;
        status | watch) COMPREPLY=($(compgen -W "--json" -- "$current")) ;;
    esac
}
complete -F _kxtunectl kxtunectl
