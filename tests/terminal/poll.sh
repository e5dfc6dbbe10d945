# Sourced by the terminal tests: waits that are each bounded.
#   wait_until SECONDS COMMAND...   runs COMMAND every 0.1 s until it
#                                   succeeds; fails after SECONDS
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
