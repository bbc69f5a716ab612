#!/usr/bin/env bash
# A test's home as freshHome.sh gives it: empty at every start, whatever an earlier run left in
# it, with its folders made; and no folder but a test home is ever removed.
#   tst_freshhome.sh FRESH_HOME_SCRIPT
set -uo pipefail

fresh=$(realpath "$1")
# shellcheck source=scriptChecks.sh
source "$(dirname "$0")/scriptChecks.sh"

home="$work/test-home/tst_example"
# shellcheck disable=SC2016 # expanded by the shell freshHome.sh starts
write='mkdir -p "$1/config/kliro" && echo left >"$1/config/kliro/setting" && echo left >"$1/stray"'
"$fresh" "$home" bash -c "$write" _ "$home" || fail "the first run did not start"
[ -f "$home/stray" ] || fail "the first run did not run in $home"
listing=$("$fresh" "$home" find "$home" -mindepth 1 -type f)
[ -z "$listing" ] || fail "a second run found what the first left: $listing"
for folder in config data cache state runtime; do
    [ -d "$home/$folder" ] || fail "no $folder folder in the home"
done
[ "$(stat -c %a "$home/runtime")" = 700 ] || fail "the runtime folder is open to others"

# The command's arguments and exit status pass through.
"$fresh" "$home" bash -c 'exit 7'
[ $? -eq 7 ] || fail "the command's exit status was not passed on"
[ "$("$fresh" "$home" echo "a b" c)" = "a b c" ] || fail "the arguments were not passed as given"

# A folder that is not a test home stays as it is.
keep="$work/precious"
mkdir -p "$keep" && echo mine >"$keep/file"
for wrong in "$keep" "$work/test-home" "$work/test-home/" "$work/test-home/.." \
    "$work/test-home/x/../.." /; do
    if "$fresh" "$wrong" true 2>/dev/null; then
        fail "ran with $wrong as the home"
    fi
done
[ -f "$keep/file" ] || fail "a folder that is not a test home was removed"

finish "freshHome.sh: ok"
