# Sourced by the tests that run tools/run.sh in a tmux pane, the session
# "run" on the socket $work/tmux (tests/terminal, tests/bare). With $lit the
# characters that draw lit pixels, defines:
#   tmx ARGUMENT...     tmux on the test's own server
#   fail WORDS...       says FAIL and why, shows the terminal, and exits 1
#   picture [-e]        the program's picture: the rows above the key hints
#                       (-e: with their colours), nothing before the hints show
#   output_has TEXT     whether the terminal shows TEXT on a line
#   words_have TEXT     the same, for words the view cut into lines of their own
#   wait_until SECONDS COMMAND...  (poll.sh) polls every 0.1 s until COMMAND succeeds
#   steady_picture      two captures 0.5 s apart agree and show something lit;
#                       the picture (with colours) in $steady
#   wait_for_picture    waits for the trace of the glyphs loaded and then a
#                       steady picture, or fails

tmx() { tmux -u -S "$work/tmux" -f /dev/null "$@"; }
fail() {
    echo "FAIL: $*"
    echo "--- the terminal:"
    tmx capture-pane -p -t run 2>/dev/null
    exit 1
}

# The picture: the rows above the key hints, with their colours.
hint_row() { tmx capture-pane -p -t run | grep -n 'Space start/stop' | head -1 | cut -d: -f1; }
picture() { # [-e]
    local rows
    rows=$(hint_row)
    [[ -n "$rows" ]] && tmx capture-pane -p "$@" -t run | head -n $((rows - 1))
}
output_has() { tmx capture-pane -p -J -t run | grep -qF -- "$1"; }
# The same, for words that the view cut into lines of its own.
words_have() { tmx capture-pane -p -t run | sed 's/ *$//' | tr '\n' ' ' | grep -qF -- "$1"; }

source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

# Two captures 0.5 s apart that agree, and show something lit.
steady_picture() {
    local a b
    a=$(picture -e) && sleep 0.5 && b=$(picture -e) || return 1
    [[ -n "$a" && "$a" == "$b" ]] && picture | grep -q "$lit" || return 1
    steady=$a
}

wait_for_picture() {
    wait_until 60 output_has 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
        fail "no trace of the program loading its glyphs"
    wait_until 30 steady_picture || fail "no steady picture of the program's screen"
}
