#!/usr/bin/env bash
# Formatting gate: every C++ source and header must already be as clang-format writes it with
# the project's .clang-format. Names each file that is not and exits non-zero.
# Fix with: clang-format -i FILE...  (CLANG_FORMAT picks another clang-format binary.)
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
    echo "format: $clang_format not found (Debian package clang-format)" >&2
    exit 2
fi

# In a git checkout: the tracked files, plus new ones not yet added (ignored ones, such as the
# build folders, are left out). Elsewhere (an unpacked archive): every file but the build folders.
files=()
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' file; do
        [ -f "$file" ] && files+=("$file") # a file deleted but not yet committed is skipped
    done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    while IFS= read -r -d '' file; do
        files+=("$file")
    done < <(find . \( -name 'build*' -o -name '.?*' \) -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "format: no C++ files found" >&2
    exit 2
fi

echo "format: ${#files[@]} files, $("$clang_format" --version | head -n 1)"
if output=$("$clang_format" --dry-run -Werror "${files[@]}" 2>&1); then
    echo "format: ok"
    exit 0
fi
# The first violations show what is wrong; the list below names every file at fault.
printf '%s\n' "$output" | head -n 40
mapfile -t bad < <(printf '%s\n' "$output" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
    echo "format: FAILED, not as .clang-format writes them (${#bad[@]}):"
    printf '  %s\n' "${bad[@]}"
    echo "fix with: $clang_format -i ${bad[*]}"
else
    echo "format: FAILED, $clang_format stopped with the error above"
fi
exit 1
