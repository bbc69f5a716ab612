#!/usr/bin/env bash
# The Windows program and its installer, cross-built on Debian with MinGW-w64.
#   scripts/build-windows.sh          installer in build-windows/ (Windows Qt built once, cached)
#   scripts/build-windows.sh --test   the same, then the smoke test under Wine
# Options:
#   --qt-sources DIR   the folder holding the Qt module archives Debian does not serve
#                      (default: ../shared/windows beside the project, when it exists)
#   --qt-only          build (or find) the Windows Qt and stop
#   --test-only        the smoke test of an existing build-windows/, nothing built
#   --have-qt          exit status 0 when the Windows Qt of this recipe is in the cache, else 1
#                      (installs nothing)
# Environment:
#   KLIRO_WINDOWS_CACHE  where the Windows Qt is kept
#                        (default ${XDG_CACHE_HOME:-$HOME/.cache}/kliro-windows-qt)
#   KLIRO_WINDOWS_BUILD  the build folder (default build-windows in the project)
#   JOBS                 compile jobs (the number of processors)
# shellcheck source-path=SCRIPTDIR disable=SC2016
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
recipe_dir="$root/scripts/windows"

test=no
build=yes
qt_only=no
have_qt=no
qt_sources=""
[ -d "$root/../shared/windows" ] && qt_sources=$(cd "$root/../shared/windows" && pwd)
while [ $# -gt 0 ]; do
    case "$1" in
    --test) test=yes ;;
    --test-only) test=yes build=no ;;
    --qt-only) qt_only=yes ;;
    --have-qt) have_qt=yes ;;
    --qt-sources)
        [ $# -ge 2 ] || { echo "build-windows: --qt-sources needs a folder" >&2 && exit 2; }
        qt_sources=$(cd "$2" && pwd)
        shift
        ;;
    *)
        sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
        exit 2
        ;;
    esac
    shift
done

cache_root="${KLIRO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kliro-windows-qt}"
build_dir="${KLIRO_WINDOWS_BUILD:-$root/build-windows}"
export JOBS="${JOBS:-$(nproc)}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

say() { echo "build-windows: $*"; }
fail() {
    echo "build-windows: $*" >&2
    exit 1
}

# shellcheck source=windows/qt-recipe.sh
source "$recipe_dir/qt-recipe.sh"

# The cache key: everything that decides what the Windows Qt is.
recipe_key() {
    {
        cat "$recipe_dir/qt-recipe.sh" "$recipe_dir/mingw-toolchain.cmake"
        find "$recipe_dir/qt-patches" -type f -name '*.patch' -print0 2>/dev/null | sort -z |
            xargs -0 -r cat
        x86_64-w64-mingw32-g++-posix --version | head -n 1
        dpkg-query -W -f='${Version}\n' qt6-base-dev
    } | sha256sum | cut -c1-16
}

if [ "$have_qt" = yes ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
        dpkg-query -W qt6-base-dev >/dev/null 2>&1 &&
        [ -f "$cache_root/$(recipe_key)/complete" ]
    exit
fi

# Debian packages: the cross compilers, the host Qt (its moc, rcc and uic, and the Russian
# translation), the source package tools, what SQLite's build needs to make its amalgamation
# (a host C compiler, make, tclsh), what OpenSSL's and libtelnet's builds need (perl, the
# autotools), NSIS; for the test Wine, a display and a window manager.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n dpkg-dev xz-utils gcc make tcl perl
    autoconf automake libtool nsis)
# The test also builds the Linux tool to compare with (its journals need Qt's SQLite and
# PostgreSQL drivers, its network lines libtelnet), reads PDFs with poppler, runs a PostgreSQL
# server and puts the emulated panel behind ser2net, with a test authority made by openssl.
[ "$test" = yes ] && packages+=(wine64 wine xvfb xauth openbox x11-apps x11-utils xdotool imagemagick netpbm locales
    bsdutils poppler-utils g++ qt6-serialport-dev qt6-5compat-dev libqt6sql6-sqlite
    libqt6sql6-psql pkg-config libtelnet-dev postgresql ser2net openssl xclip)
"$root/scripts/install-packages.sh" "${packages[@]}"


# apt-get source needs a deb-src line for the archives the machine installs from: the same
# addresses and suites as its deb lines for Debian's own archive and its security archive.
source_offered() {
    apt-cache showsrc "$1" 2>/dev/null | grep -q "^Version: $2$"
}
all_sources_offered() {
    local package
    for package in "${debian_sources[@]}"; do
        source_offered "${package%%=*}" "${package#*=}" || return 1
    done
}
add_deb_src() {
    all_sources_offered && return 0
    say "adding deb-src lines for Debian's archives"
    local lines="" file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        lines+=$(grep -E '^deb\s' "$file" | grep -E '/debian(-security)?/?\s' |
            sed 's/^deb\s/deb-src /' || true)$'\n'
    done
    local stanzas=""
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Paragraphs of Types: deb whose address is a Debian archive, retyped as deb-src.
        stanzas+=$(perl -00 -ne 'if (/^Types:.*\bdeb\b/m && !/^Types:.*deb-src/m &&
            m{^URIs:.*/debian(-security)?/?\s*$}m) { s/^Types:.*$/Types: deb-src/m; print "$_\n" }' "$file")$'\n'
    done
    [ -n "${lines//$'\n'/}" ] && echo "$lines" | $sudo tee /etc/apt/sources.list.d/kliro-deb-src.list >/dev/null
    [ -n "${stanzas//$'\n'/}" ] && echo "$stanzas" | $sudo tee /etc/apt/sources.list.d/kliro-deb-src.sources >/dev/null
    $sudo apt-get update
    local package version
    for package in "${debian_sources[@]}"; do
        version=${package#*=}
        package=${package%%=*}
        source_offered "$package" "$version" ||
            fail "Debian's archive does not offer the source of $package $version"
    done
}

qt_key=$(recipe_key)
qt_home="$cache_root/$qt_key"
qt_prefix="$qt_home/qt"
if [ "$build" = no ]; then
    : # the smoke test needs only the build folder
elif [ -f "$qt_home/complete" ]; then
    say "Windows Qt $qt_version from the cache: $qt_prefix"
else
    for module in "${modules[@]}"; do
        [ -n "$qt_sources" ] && [ -f "$qt_sources/${module_archives[$module]}" ] ||
            fail "no ${module_archives[$module]}: give the folder of Qt module archives with --qt-sources DIR"
    done
    add_deb_src
    say "building Windows Qt $qt_version into $qt_prefix (once; about 8 minutes with JOBS=12, 40 on two cores)"
    start=$SECONDS
    # In the background so that errexit holds inside the recipe; its steps shown as they pass.
    mkdir -p "$cache_root"
    log="$cache_root/$qt_key.log"
    build_windows_qt "$qt_prefix" "$qt_home/work" "$qt_sources" "$recipe_dir" >"$log" 2>&1 &
    pid=$!
    tail -n +1 -f --pid=$pid "$log" | grep -E --line-buffered \
        '^-- (Configuring|Installing: .*/bin/Qt6[A-Za-z0-9]*\.dll)|^\[[0-9]*00/[0-9]+\]|FAILED|error:' || true
    wait $pid || fail "the Windows Qt did not build: see $log"
    cp "$recipe_dir/qt-recipe.sh" "$recipe_dir/mingw-toolchain.cmake" "$qt_home/"
    touch "$qt_home/complete"
    say "Windows Qt built in $(((SECONDS - start) / 60)) min"
fi
[ "$qt_only" = yes ] && exit 0

version=$(sed -n 's/^project(KliroConfigurator VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deploy="$build_dir/deploy"
installer="$build_dir/kliro-configurator-$version-setup.exe"

# The three programs, with the project's own CMake and Qt's toolchain file (which loads ours).
build_programs() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build_dir/programs" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" "${launcher[@]}" \
        >"$build_dir/programs.log"
    cmake --build "$build_dir/programs" --parallel "$JOBS" \
        --target kliro-configurator kliro-tool kliro-screenshots
}

# The DLLs a Windows binary imports that are ours to ship (Qt, the libraries built beside it,
# the MinGW runtime), found in these folders; the system's own are left to Windows. Windows
# matches the names whatever their case (Qt's PostgreSQL driver imports LIBPQ.dll, which is
# libpq.dll), and so does this.
dll_folders=("$qt_prefix/bin"
    "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
    /usr/x86_64-w64-mingw32/lib)
copy_imports() {
    local binary="$1" name folder found
    for name in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
        [ -n "$(find "$deploy" -maxdepth 1 -iname "$name" -print -quit)" ] && continue
        for folder in "${dll_folders[@]}"; do
            found=$(find "$folder" -maxdepth 1 -type f -iname "$name" -print -quit 2>/dev/null)
            if [ -n "$found" ]; then
                cp "$found" "$deploy/"
                copy_imports "$deploy/$(basename "$found")"
                break
            fi
        done
    done
}

# The folder the installer installs: the programs, the DLLs and plugins they load, the help,
# Qt's Russian translation and the licences of what is shipped.
make_deploy() {
    rm -rf "$deploy"
    mkdir -p "$deploy"
    local program plugin
    for program in kliro-configurator kliro-tool kliro-screenshots; do
        cp "$build_dir/programs/src/"*/"$program.exe" "$deploy/"
    done
    for plugin in "${qt_windows_plugins[@]}"; do
        mkdir -p "$deploy/$(dirname "$plugin")"
        cp "$qt_prefix/plugins/$plugin" "$deploy/$plugin"
    done
    while IFS= read -r -d '' binary; do
        copy_imports "$binary"
    done < <(find "$deploy" -name '*.exe' -print0 -o -name '*.dll' -print0)
    x86_64-w64-mingw32-strip --strip-unneeded "$deploy"/*.exe "$deploy"/*.dll "$deploy"/*/*.dll

    cp -r "$root/resources/help" "$deploy/help"
    mkdir -p "$deploy/translations"
    cp /usr/share/qt6/translations/qtbase_ru.qm "$deploy/translations/"

    mkdir -p "$deploy/licenses"
    cp -r "$qt_prefix/licenses" "$deploy/licenses/Qt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$deploy/licenses/MinGW-w64-GCC-runtime.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$deploy/licenses/MinGW-w64-winpthreads.txt"
    cat >"$deploy/licenses/README.txt" <<NOTE
Qt $qt_version (Core, Gui, Widgets, Network, Sql, Serial Port, Core5Compat) is used under the GNU LGPL
version 3 (LGPL-3.0-only.txt in each folder under Qt). Its DLLs in this folder are built, unchanged,
from the sources of Qt $qt_version: qtbase from Debian's source package
$qtbase_source_package $qtbase_source_version (https://sources.debian.org/src/$qtbase_source_package/$qtbase_source_version/),
qtserialport and qt5compat from the Qt project's release archives
(https://download.qt.io/archive/qt/${qt_version%.*}/$qt_version/submodules/).
The MinGW-w64 runtime DLLs (libstdc++, libgcc, winpthreads) come with Debian's MinGW-w64
cross compilers; their licences are beside this file.
SQLite $sqlite_version, built into sqldrivers/qsqlite.dll (Qt's SQLite driver, which keeps the
journal of transfers), is in the public domain: it needs no licence (its author's notice is in
SQLite.txt). Its source is Debian's source package $sqlite_source_package $sqlite_source_version
(https://sources.debian.org/src/$sqlite_source_package/$sqlite_source_version/).
NOTE
    mv "$deploy/licenses/Qt/sqlite.txt" "$deploy/licenses/SQLite.txt"
    # The libraries built beside Qt, each with its licence and the place of its source, when
    # the folder holds its DLL (a program or plugin imports it).
    shipped_library libssl-3-x64.dll openssl.txt OpenSSL.txt "OpenSSL ${openssl_source_version%%-*} \
(libcrypto-3-x64.dll, libssl-3-x64.dll: TLS for network lines and the team's journal) is used
under the Apache License 2.0 (OpenSSL.txt)." "$openssl_source_package" "$openssl_source_version"
    shipped_library libpq.dll postgresql.txt PostgreSQL.txt "libpq ${postgresql_source_version%%-*}, \
PostgreSQL's client library (libpq.dll, which Qt's PostgreSQL driver sqldrivers/qsqlpsql.dll
uses for the team's journal), is used under the PostgreSQL Licence (PostgreSQL.txt)." \
        "$postgresql_source_package" "$postgresql_source_version"
    shipped_library libtelnet-2.dll libtelnet.txt libtelnet.txt "libtelnet ${libtelnet_source_version%%-*} \
(libtelnet-2.dll, the telnet layer of RFC 2217 lines) is in the public domain: it needs no
licence (its author's dedication is in libtelnet.txt)." \
        "$libtelnet_source_package" "$libtelnet_source_version"
}

# Adds a library of the Windows Qt's prefix to the licences: $1 its DLL, $2 its licence there,
# $3 the licence's name in the package, $4 what it is and under which licence, $5 and $6 the
# Debian source package it is built from, unchanged but for Debian's patches.
shipped_library() {
    if [ ! -f "$deploy/$1" ]; then
        rm -f "$deploy/licenses/Qt/$2"
        return
    fi
    mv "$deploy/licenses/Qt/$2" "$deploy/licenses/$3"
    cat >>"$deploy/licenses/README.txt" <<NOTE
$4 Its source is Debian's source package $5 $6
(https://sources.debian.org/src/$5/$6/), built with MinGW-w64.
NOTE
}

# The 64-bit NSIS installer, installing the deploy folder file by file.
make_installer() {
    local lists="$build_dir/nsis"
    rm -rf "$lists"
    mkdir -p "$lists"
    (
        cd "$deploy"
        find . -type f | sort | sed 's|^\./||' | while IFS= read -r file; do
            local folder
            folder=$(dirname "$file")
            if [ "$folder" = . ]; then
                echo 'SetOutPath "$INSTDIR"'
            else
                echo "SetOutPath \"\$INSTDIR\\${folder//\//\\}\""
            fi
            echo "File \"$deploy/$file\""
        done
        echo 'SetOutPath "$INSTDIR"'
    ) >"$lists/files.nsh"
    (
        cd "$deploy"
        find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|Delete "$INSTDIR\\&"|'
        find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|RMDir "$INSTDIR\\&"|'
    ) >"$lists/unfiles.nsh"
    rm -f "$installer"
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DOUTFILE="$installer" \
        -DICON="$root/resources/images/icon.ico" -DFILES="$lists/files.nsh" \
        -DUNFILES="$lists/unfiles.nsh" "$recipe_dir/installer.nsi"
}

if [ "$build" = yes ]; then
    start=$SECONDS
    mkdir -p "$build_dir"
    say "building the programs for Windows"
    build_programs
    make_deploy
    make_installer
    say "$installer ($(du -k "$installer" | cut -f1) KB; the folder $(du -sk "$deploy" | cut -f1) KB) in $((SECONDS - start)) s"
fi

if [ "$test" = yes ]; then
    [ -f "$installer" ] || fail "no installer in $build_dir: run scripts/build-windows.sh first"
    start=$SECONDS
    "$recipe_dir/smoke-test.sh" "$build_dir" "$installer"
    say "smoke test passed in $((SECONDS - start)) s"
fi
