# Sourced by run.sh and test.sh, with their arguments, once they have defined
# `usage`. Neither takes an argument but -h or --help alone, which prints the
# usage and ends the script; anything else is refused with the usage on
# standard error and status 2.
if [[ $# -eq 1 && ( $1 == -h || $1 == --help ) ]]; then
    usage
    exit 0
fi
for arg in "$@"; do
    case $arg in
    -h | --help) refused="$arg takes no other argument" ;;
    *) refused="unknown argument: $arg" ;;
    esac
    { echo "$(basename "$0" .sh): $refused"; usage; } >&2
    exit 2
done
