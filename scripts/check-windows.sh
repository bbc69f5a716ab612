#!/usr/bin/env bash
# Windows compile check: every source the Windows build compiles goes through the MinGW-w64
# compiler's front end (-fsyntax-only) against the installed Qt 6 headers, so the code under
# Q_OS_WIN and its use of Windows' own headers are checked on Linux. Nothing is linked or run.
# Exits non-zero and shows the compiler's messages for each source that does not compile.
#   scripts/check-windows.sh             every such source under src/
#   scripts/check-windows.sh FILE...     just these
#   MINGW_CXX   the compiler (x86_64-w64-mingw32-g++-posix, Debian g++-mingw-w64-x86-64-posix)
#   QT_HEADERS  Qt's include folder (asked of qtpaths6)
#   JOBS        sources compiled at once (the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
if ! command -v "$cxx" >/dev/null; then
    echo "windows: $cxx not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
    exit 2
fi
qt_headers="${QT_HEADERS:-$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null ||
    echo /usr/include/x86_64-linux-gnu/qt6)}"
if [ ! -f "$qt_headers/QtCore/qglobal.h" ]; then
    echo "windows: no Qt headers in $qt_headers" >&2
    exit 2
fi
jobs="${JOBS:-$(nproc)}"

# Not built on Windows: the emulated panel (a folder named sim; it needs pseudo-terminals) and
# the demo mode that runs it inside the program (untDemo.*; CMake adds it only where the
# emulated panel is built). Tests, benchmarks and fuzz targets live outside src/.
unix_only() {
    case "$1" in
    sim/* | */sim/* | */untDemo.*) return 0 ;;
    esac
    return 1
}

sources=()
if [ $# -gt 0 ]; then
    sources=("$@")
else
    while IFS= read -r -d '' file; do
        unix_only "$file" || sources+=("$file")
    done < <(find src -type f -name '*.cpp' -print0 | sort -z)
fi
if [ ${#sources[@]} -eq 0 ]; then
    echo "windows: no sources found under src/" >&2
    exit 2
fi

# Every folder holding the headers of those sources, as CMake's include directories give them
# (the sim's folder is not among them on Windows); every Qt module's folder.
includes=()
while IFS= read -r -d '' dir; do
    unix_only "$dir/" || includes+=("-I$dir")
done < <(find src -type f -name '*.h' -printf '%h\0' | sort -zu)
for dir in "$qt_headers" "$qt_headers"/Qt*/; do
    includes+=(-isystem "${dir%/}")
done

# UNICODE and _UNICODE: Qt's CMake package defines them for every Windows target. The project's
# warnings, as errors, for the Windows-only code too; -Wno-attributes quiets the dllimport notes
# the Linux Qt headers raise under MinGW.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes -DUNICODE -D_UNICODE)
# The version the programs print, which CMake gives their main sources from project().
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
flags+=("-DKLIRO_VERSION=\"$version\"")

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# libtelnet's one header (Debian's libtelnet-dev), on its own: the rest of /usr/include is Linux's.
if [ -f /usr/include/libtelnet.h ]; then
    mkdir "$logs/telnet"
    ln -s /usr/include/libtelnet.h "$logs/telnet/libtelnet.h"
    includes+=(-isystem "$logs/telnet")
fi

# Headers CMake makes from a template (`NAME.h.in`): the template with its @VALUES@ left empty
# is enough to compile against.
mkdir "$logs/made"
while IFS= read -r -d '' template; do
    name=$(basename "$template" .in)
    sed 's/@[A-Z_]*@//g' "$template" >"$logs/made/$name"
done < <(find src -type f -name '*.h.in' -print0)
includes+=("-I$logs/made")

# Compiles one source; on failure leaves its name and the compiler's messages in logs/N.fail.
check() {
    local index="$1" source="$2" out="$logs/$1.out"
    if "$cxx" "${flags[@]}" "${includes[@]}" "$source" >"$out" 2>&1; then
        echo "  ok    $source"
    else
        echo "  FAIL  $source"
        { echo "---- $source" && cat "$out"; } >"$logs/$index.fail"
    fi
    rm -f "$out"
}

echo "windows: ${#sources[@]} sources, $("$cxx" --version | head -n 1), Qt headers $qt_headers"
start=$SECONDS
running=0
for index in "${!sources[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    check "$(printf '%04d' "$index")" "${sources[$index]}" &
    running=$((running + 1))
done
wait

failed=("$logs"/*.fail)
if [ ! -e "${failed[0]}" ]; then
    echo "windows: ok ($((SECONDS - start)) s)"
    exit 0
fi
cat "${failed[@]}"
echo "windows: FAILED, ${#failed[@]} of ${#sources[@]} sources do not compile for Windows"
exit 1
