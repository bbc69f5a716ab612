# The Windows Qt the program is built against: what is built and how. Sourced by
# scripts/build-windows.sh. The cache key is a hash of this file, the toolchain file, the patch
# folder, the source archives and the compilers, so any change here builds a new Qt beside the
# old one.
# shellcheck shell=bash disable=SC2034

qt_version=6.4.2

# qtbase from Debian's source package (apt-get source), with Debian's patches applied.
qtbase_source_package=qt6-base
qtbase_source_version=6.4.2+dfsg-10

# Debian's qtbase tarball leaves out src/3rdparty/sqlite: the SQLite amalgamation (sqlite3.c,
# sqlite3.h) is made from Debian's own source package of the same release Debian 12 ships,
# with Debian's patches, by SQLite's build (configure, then make sqlite3.c; it needs tclsh).
sqlite_source_package=sqlite3
sqlite_source_version=3.40.1-2+deb12u2
sqlite_version=${sqlite_source_version%%-*}

# The other modules: Debian's archive does not serve their tarballs here, so they come from a
# folder (--qt-sources DIR) holding the Qt project's archives of the same release.
declare -A module_archives=(
    [qtserialport]=qtserialport-6.4.2.tar.xz
    [qt5compat]=qt5compat-6.4.2.tar.xz
)
declare -A module_sha256=(
    [qtserialport]=2e6fc6f5b2fc1e734bccf90362c82e2313504a54d045ba0d037ea80d64d75d43
    [qt5compat]=a29890ad2005c383cc2f33a9c42dd5fb8399a9c7bceb8bd29a0a77d0f3a29838
)
# Built in this order, after qtbase.
modules=(qtserialport qt5compat)

# Shared libraries, Release, no tests or examples. Core, Gui, Widgets, Sql and Xml (qt5compat
# includes QtXml's global header) with the Windows platform, style and image-format plugins
# and the SQLite driver.
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_EXAMPLES=OFF
    # QtTest is needed only where the tests are built, and they are built on Linux only.
    -DFEATURE_testlib=OFF
    -DFEATURE_xml=ON
    -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_zstd=OFF
    # The journal's database: Qt Sql with the SQLite driver on the SQLite put back into
    # src/3rdparty/sqlite (see build_windows_qt), no other driver. ODBC would be found in
    # MinGW-w64 and built otherwise.
    -DFEATURE_sql=ON
    -DFEATURE_sql_sqlite=ON
    -DFEATURE_system_sqlite=OFF
    -DFEATURE_sql_odbc=OFF
    -DFEATURE_sql_psql=OFF
    -DFEATURE_sql_mysql=OFF
    -DFEATURE_sql_ibase=OFF
    -DFEATURE_sql_oci=OFF
    -DFEATURE_sql_db2=OFF
    # Third-party libraries: bundled, not the host's.
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_png=ON
    -DFEATURE_system_png=OFF
    -DFEATURE_freetype=ON
    -DFEATURE_system_freetype=OFF
    -DFEATURE_harfbuzz=ON
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_jpeg=OFF
    # FEATURE_opengl=OFF alone leaves dynamic GL on, and the Windows plugin then fails to build.
    -DINPUT_opengl=no
    # Debian's tarball leaves out the wintab headers tablet events need.
    -DFEATURE_tabletevent=OFF
)

# The Qt libraries the deployed program may load (the rest of the folder follows from the
# programs' imports), and the plugins it needs.
qt_windows_libraries=(Core Gui Widgets Sql SerialPort Core5Compat)
qt_windows_plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll
    imageformats/qico.dll imageformats/qgif.dll sqldrivers/qsqlite.dll)

# Builds the Windows Qt into $1 (the installation prefix) from a scratch folder $2, with the
# module archives from folder $3; $4 is this folder (the toolchain file and qt-patches/).
# Compiles under nice, with $JOBS jobs.
build_windows_qt() {
    local prefix="$1" work="$2" archives="$3" recipe_dir="$4"
    local sources="$work/src" builds="$work/build"
    rm -rf "$work" "$prefix"
    mkdir -p "$sources" "$builds" "$prefix"

    # The toolchain file goes with the installation: Qt's own qt.toolchain.cmake loads it.
    cp "$recipe_dir/mingw-toolchain.cmake" "$prefix/mingw-toolchain.cmake"

    # apt-get source checks each file against the archive's signed index.
    (cd "$sources" && apt-get source -q "$qtbase_source_package=$qtbase_source_version")
    local qtbase
    qtbase=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$qtbase_source_package-*")

    # The SQLite amalgamation, made by SQLite's own build on the host, into the place the
    # SQLite driver compiles it from.
    (cd "$sources" && apt-get source -q "$sqlite_source_package=$sqlite_source_version")
    local sqlite
    sqlite=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$sqlite_source_package-*")
    mkdir -p "$builds/sqlite" "$qtbase/src/3rdparty/sqlite"
    (cd "$builds/sqlite" && "$sqlite/configure" --disable-tcl && make sqlite3.c)
    grep -q "^#define SQLITE_VERSION *\"$sqlite_version\"" "$builds/sqlite/sqlite3.h"
    cp "$builds/sqlite/sqlite3.c" "$builds/sqlite/sqlite3.h" "$qtbase/src/3rdparty/sqlite/"
    local module
    for module in "${modules[@]}"; do
        local archive="$archives/${module_archives[$module]}"
        echo "${module_sha256[$module]}  $archive" | sha256sum --check --quiet
        tar -xf "$archive" -C "$sources"
    done
    # Changes to Qt the build cannot do without, if any, are kept as patches here.
    local patch
    for patch in "$recipe_dir"/qt-patches/*.patch; do
        [ -e "$patch" ] || continue
        patch -d "$sources" -p1 --forward <"$patch"
    done

    nice -n 10 cmake -S "$qtbase" -B "$builds/qtbase" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qtbase_options[@]}"
    nice -n 10 cmake --build "$builds/qtbase" --parallel "$JOBS"
    cmake --install "$builds/qtbase"

    for module in "${modules[@]}"; do
        local dir="$sources/${module_archives[$module]%.tar.xz}"
        nice -n 10 cmake -S "$dir" -B "$builds/$module" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
        nice -n 10 cmake --build "$builds/$module" --parallel "$JOBS"
        cmake --install "$builds/$module"
    done

    # The licence texts the package ships with the DLLs built from these sources.
    mkdir -p "$prefix/licenses"
    cp -r "$qtbase/LICENSES" "$prefix/licenses/qtbase"
    for module in "${modules[@]}"; do
        cp -r "$sources/${module_archives[$module]%.tar.xz}/LICENSES" "$prefix/licenses/$module"
    done
    # SQLite is in the public domain: its author's notice in place of a licence.
    cp "$sqlite/LICENSE.md" "$prefix/licenses/sqlite.txt"
    rm -rf "$work"
}
