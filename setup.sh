#!/usr/bin/env bash
# One command for a fresh Debian machine: installs what is missing, builds, then
#   ./setup.sh run   starts the configurator
#   ./setup.sh test  runs the whole test suite
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-}"
case "$mode" in
run | test) shift ;;
*)
    echo "использование: ./setup.sh run | test" >&2
    exit 2
    ;;
esac

# qt6-base-dev carries Qt Sql; libqt6sql6-sqlite is its SQLite driver, for the journal, and
# libqt6sql6-psql its PostgreSQL driver, for the team's shared journal.
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
    qt6-5compat-dev qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    fonts-liberation2)
# The test suite also builds with sanitizers and runs the fuzz targets (clang's libFuzzer),
# checks the formatting, compiles the sources for Windows (MinGW-w64), makes and inspects the
# Debian package (dpkg-shlibdeps, file, desktop-file-validate, update-mime-database), reads the
# report's PDF with poppler's pdfinfo and pdftotext, shows the windows on a real X screen under
# a window manager (Xvfb, openbox, xdotool, xprop), and starts a PostgreSQL server of its own for
# the shared journal (postgresql).
[ "$mode" = test ] && packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev clang-format
    g++-mingw-w64-x86-64-posix dpkg-dev file desktop-file-utils shared-mime-info poppler-utils
    xvfb openbox xdotool x11-utils postgresql)

scripts/install-packages.sh "${packages[@]}"

# The test run's gates: formatting first (a second), then the plain build with warnings as
# errors. The program's own build keeps warnings as warnings, so a newer compiler's new warning
# never stops it; the option is passed both ways since the build folder is shared.
werror=OFF
if [ "$mode" = test ]; then
    scripts/check-format.sh
    werror=ON
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLIRO_WERROR=$werror
cmake --build build

case "$mode" in
run)
    exec build/src/app/kliro-configurator --demo "$@"
    ;;
test)
    # Every source the Windows build compiles, through the MinGW-w64 compiler (no link).
    scripts/check-windows.sh
    # The same core and tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKLIRO_SANITIZE=ON
    cmake --build build-asan
    # The fuzz targets under clang: a short run of each, and their corpus replayed.
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLIRO_FUZZ=ON
    cmake --build build-fuzz --target kliro_fuzz_targets

    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    (cd build-fuzz && ctest --output-on-failure &&
        grep -hE "^[0-9]+/[0-9]+ Testing: fuzz_|^Done [0-9]+ runs" Testing/Temporary/LastTest.log)
    (cd build-asan && ctest --output-on-failure)
    # Last, the plain build: its summary closes the run.
    cd build
    ctest --output-on-failure
    ;;
esac
