#!/usr/bin/env bash
# The compiler launcher of ./setup.sh's build: runs the compile as given and keeps what it
# warned beside its object (OBJECT.warnings), or removes that file when the compile was clean.
# So the warnings gate of `./setup.sh test` sees every object's warnings, also those of objects
# compiled earlier by `./setup.sh run`, while both share one build with the same compile flags
# and neither makes the other rebuild.
#   keep-warnings.sh COMPILER ARGUMENT...
set -uo pipefail

object=""
previous=""
for argument in "$@"; do
    [ "$previous" = -o ] && object=$argument
    previous=$argument
done
[ -n "$object" ] || exec "$@"

kept="$object.warnings"
"$@" 2>"$kept.new"
status=$?
cat "$kept.new" >&2
if [ "$status" -eq 0 ] && grep -q "warning:" "$kept.new"; then
    mv -f "$kept.new" "$kept"
else
    rm -f "$kept.new" "$kept"
fi
exit "$status"
