#!/usr/bin/env bash
# The compiler launcher of ./setup.sh's build: a compile that warns leaves its warnings beside its
# object, a clean compile of the same object takes them away, a failed compile keeps its status;
# the compiler's messages still reach the build's output.
#   tst_keepwarnings.sh KEEP_WARNINGS_SCRIPT COMPILER
set -uo pipefail

keep=$(realpath "$1") compiler=$2
# shellcheck source=scriptChecks.sh
source "$(dirname "$0")/scriptChecks.sh"

cd "$work" || exit 1
mkdir obj
printf 'int f(int unused) { return 0; }\n' >warns.cpp
printf 'int f(int used) { return used; }\n' >clean.cpp
printf 'int f( { return 0; }\n' >broken.cpp
compile() { "$keep" "$compiler" -Wall -Wextra -c "$1" -o obj/f.o; }

compile warns.cpp 2>out.txt
[ $? -eq 0 ] || fail "a compile that only warns failed"
grep -q "warning:" out.txt || fail "the warning did not reach the build's output"
grep -q "unused" obj/f.o.warnings 2>/dev/null || fail "no warnings kept beside the object"

compile clean.cpp 2>out.txt
[ $? -eq 0 ] || fail "a clean compile failed"
[ ! -e obj/f.o.warnings ] || fail "the warnings of an earlier compile outlived a clean one"

compile broken.cpp 2>out.txt
[ $? -ne 0 ] || fail "a broken source compiled"
grep -q "error:" out.txt || fail "the error did not reach the build's output"
[ -z "$(find obj -name '*.new')" ] || fail "a temporary file was left beside the object"

# A command with no object (a link, say) runs as given.
[ "$("$keep" echo a -x b)" = "a -x b" ] || fail "a command without -o was changed"

finish "keep-warnings.sh: ok"
