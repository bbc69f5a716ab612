# Sourced by the tests written as shell scripts: a scratch folder of their own, removed at the
# end, and fail, which says what went wrong and counts it; finish ends the test with
# `checked` said when nothing failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    [ "$failures" -eq 0 ] && echo "$1"
    exit $((failures > 0))
}
