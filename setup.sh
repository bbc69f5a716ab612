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
# libqt6sql6-psql its PostgreSQL driver, for the team's shared journal; libtelnet-dev (found
# through pkg-config) the telnet layer of panels reached by RFC 2217. help2man makes the manual
# pages from the programs' --help.
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
    qt6-5compat-dev qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    fonts-liberation2 pkg-config libtelnet-dev help2man)
# The test suite also builds with sanitizers and runs the fuzz targets (clang's libFuzzer),
# checks the formatting, compiles the sources for Windows (MinGW-w64), makes and inspects the
# Debian package (dpkg-shlibdeps, file, desktop-file-validate, update-mime-database, lintian,
# appstreamcli, man), reads the report's PDF with poppler's pdfinfo, pdftotext and pdffonts and
# checks its structure with qpdf, spell-checks our Russian texts (hunspell and its Russian
# dictionary), shows the windows on a real X screen under a window manager (Xvfb, openbox,
# xdotool, xprop), reads them as a screen reader does (the accessibility bus of at-spi2-core and
# its Python client under a session bus of its own), starts a PostgreSQL server of its own for
# the shared journal (postgresql), and puts the emulated panel behind a serial device server of
# its own for the network lines (ser2net, openssl for the TLS test certificates).
[ "$mode" = test ] && packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev clang-format
    g++-mingw-w64-x86-64-posix dpkg-dev file desktop-file-utils shared-mime-info poppler-utils
    lintian appstream man-db qpdf hunspell hunspell-ru
    xvfb openbox xdotool x11-utils at-spi2-core python3-pyatspi dbus-daemon dbus-bin
    postgresql ser2net openssl)

scripts/install-packages.sh "${packages[@]}"

# Each step's wall time, for the summary at the end of a test run.
steps=()
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    steps+=("$(printf '%-26s %5d s' "$name" $((SECONDS - start)))")
}

# One build folder for both commands, with the same compile flags: warnings stay warnings, so a
# newer compiler's new warning never stops the program's build. The test run's gate is that no
# object of the build has warnings: the launcher keeps each compile's warnings beside its
# object (scripts/keep-warnings.sh), whichever command compiled it, and neither command makes
# the other rebuild.
configure_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLIRO_WERROR=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/keep-warnings.sh"
}
warnings_gate() {
    local kept
    kept=$(find build -name '*.warnings' -print | sort)
    if [ -n "$kept" ]; then
        # shellcheck disable=SC2086 # one file name a line, no spaces in the build's paths
        cat $kept >&2
        echo "build: compiler warnings in $(echo "$kept" | wc -l) objects (listed above)" >&2
        return 1
    fi
}

case "$mode" in
run)
    configure_build
    # The program and what it needs, its emulated panel and the command-line tool; no tests.
    cmake --build build --target kliro-configurator kliro-panel-sim kliro-tool
    exec build/src/app/kliro-configurator --demo "$@"
    ;;
test)
    jobs=$(nproc)
    plain_build() {
        configure_build
        cmake --build build
        warnings_gate
    }
    # The same core and tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
    asan_build() {
        cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKLIRO_SANITIZE=ON
        cmake --build build-asan
    }
    # The fuzz targets under clang: a short run of each, and their corpus replayed.
    fuzz() {
        CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLIRO_FUZZ=ON
        cmake --build build-fuzz --target kliro_fuzz_targets
        (cd build-fuzz && ctest -j"$jobs" --output-on-failure &&
            grep -hE "^[0-9]+/[0-9]+ Testing: fuzz_|^Done [0-9]+ runs" \
                Testing/Temporary/LastTest.log)
    }
    # The suites run as many tests at once as there are processors: each test has a home and
    # folders of its own, and those that start a PostgreSQL server or an X screen take turns.
    suite() { (cd "$1" && ctest -j"$jobs" --output-on-failure); }

    total=$SECONDS
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Formatting first (a second), then the plain build with its warnings gate.
    step format scripts/check-format.sh
    step "plain build" plain_build
    # Every source the Windows build compiles, through the MinGW-w64 compiler (no link).
    step "windows check" scripts/check-windows.sh
    step "asan build" asan_build
    step "fuzz build and runs" fuzz
    step "asan ctest" suite build-asan
    # Last, the plain build: its summary closes the run, after the time each step took.
    status=0
    step "plain ctest" suite build || status=$?
    printf '%s\n' "${steps[@]}"
    printf '%-26s %5d s\n' "whole run" $((SECONDS - total))
    exit "$status"
    ;;
esac
