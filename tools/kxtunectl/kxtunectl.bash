# bash completion for kxtunectl
_kxtunectl() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local words=("${COMP_WORDS[@]:1:COMP_CWORD-1}")
    # Only the user's own tuners: another user's cannot be reached on this session bus.
    local tuners="pgrep -u $EUID -x kxtune"
    # The options and their values come before the command.
    while [[ ${words[0]} == --* ]]; do
        local option=${words[0]}
        words=("${words[@]:1}")
        [[ $option == --pid || $option == --timeout ]] || continue
        # bash splits --pid=N at the equals sign.
        [[ ${words[0]} == = ]] && words=("${words[@]:1}")
        if ((${#words[@]} == 0)); then
            [[ $option == --pid ]] &&
                COMPREPLY=($(compgen -W "$($tuners 2>/dev/null)" -- "${current#=}"))
            return
        fi
        words=("${words[@]:1}")
    done
    if ((${#words[@]} == 0)); then
        if [[ $current == --pid=* ]]; then
            COMPREPLY=($(compgen -P --pid= -W "$($tuners 2>/dev/null)" -- "${current#--pid=}"))
            return
        fi
        COMPREPLY=($(compgen -W "status tune up down fine scan preset store volume mute unmute
            watch survey receivers receiver sound deemphasis mono record pause play live help --help --pid --timeout --version" -- "$current"))
        return
    fi
    ((${#words[@]} == 1)) || return
    case ${words[0]} in
        fine | scan) COMPREPLY=($(compgen -W "up down" -- "$current")) ;;
        preset | store) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10 11 12 A B C" -- "$current")) ;;
        volume) COMPREPLY=($(compgen -W "0 1 2 3" -- "$current")) ;;
        sound | mono) COMPREPLY=($(compgen -W "on off" -- "$current")) ;;
        deemphasis) COMPREPLY=($(compgen -W "50 75" -- "$current")) ;;
        record) COMPREPLY=($(compgen -W "start stop --at" -- "$current")) ;;
        status | watch | survey) COMPREPLY=($(compgen -W "--json" -- "$current")) ;;
    esac
}
complete -F _kxtunectl kxtunectl
