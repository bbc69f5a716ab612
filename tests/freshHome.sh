#!/bin/sh
# Runs a test in a home of its own, empty at every start: HOME and the XDG folders (set by CTest
# from tests/CMakeLists.txt) all lie under FOLDER, which is removed and made again first, so that
# no setting, journal or backup of an earlier run or of another test is seen.
#   freshHome.sh FOLDER COMMAND [ARGUMENT...]
set -eu
folder=$1
shift
# Only a folder of the build's test homes is ever removed, named without "." or "..".
case "$folder" in
*/../* | */.. | */./* | */.) refused=yes ;;
*/test-home/?*) refused=no ;;
*) refused=yes ;;
esac
if [ "$refused" = yes ]; then
    echo "freshHome.sh: $folder is not a test home" >&2
    exit 2
fi
rm -rf "$folder"
mkdir -p "$folder/config" "$folder/data" "$folder/cache" "$folder/state" "$folder/runtime"
# Qt refuses a runtime folder others may read.
chmod 700 "$folder/runtime"
exec "$@"
