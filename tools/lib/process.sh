# Sourced by tools/run.sh and its tests: a process named by its id and its
# start time, read from /proc (a bare Debian has no ps). An id is given to a
# new process once the old one is gone; the start time tells them apart, so
# that a signal meant for a process that has ended never reaches the one that
# took its id.
#   processStart PID    prints the start time of process PID (field 22 of
#                       /proc/PID/stat); fails when there is none, or only
#                       its zombie
#   processIs PID START whether PID is still the process started at START
#   processEnd SIGNAL PID START
#                       sends SIGNAL, then SIGCONT (it may be stopped), to the
#                       process, and SIGKILL if it is still there 5 s later;
#                       nothing once it is gone
processStart() { # PID
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    # The name, in parentheses, may hold spaces and parentheses itself.
    read -ra fields <<<"${stat##*) }"
    [[ ${fields[0]} != Z ]] || return 1
    echo "${fields[19]}"
}

processIs() { # PID START
    [[ -n "$2" && "$(processStart "$1")" == "$2" ]]
}

processEnd() { # SIGNAL PID START
    local signal deadline
    for signal in "$1" CONT; do
        if processIs "$2" "$3"; then kill -"$signal" "$2" 2>/dev/null || true; fi
    done
    # By the clock (in microseconds), not by a count of polls, each of which
    # takes longer on a busy machine.
    deadline=$((${EPOCHREALTIME//[!0-9]/} + 5000000))
    while ((${EPOCHREALTIME//[!0-9]/} < deadline)); do
        processIs "$2" "$3" || return 0
        sleep 0.1
    done
    if processIs "$2" "$3"; then kill -KILL "$2" 2>/dev/null || true; fi
}
