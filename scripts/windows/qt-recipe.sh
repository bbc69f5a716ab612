# The Windows Qt the program is built against, with the libraries built for it (OpenSSL,
# libpq, libtelnet): what is built and how. Sourced by scripts/build-windows.sh. The cache key
# is a hash of this file, the toolchain file, the patch folder, the source archives and the
# compilers, so any change here builds a new Qt beside the old one.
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

# The libraries Qt and the program link with, cross-built with MinGW-w64 from Debian's source
# packages (with Debian's patches) into the Qt prefix, before Qt: OpenSSL for QSslSocket (tls://
# lines) and for libpq; libpq (PostgreSQL's src/interfaces/libpq) for Qt's QPSQL driver, which
# keeps the team's journal; libtelnet for the RFC 2217 line. OpenSSL and PostgreSQL come from
# Debian's security archive: a TLS library ships with its fixes. That archive keeps only its
# newest version, so when Debian replaces one, raise it here (a new Qt is built).
openssl_source_package=openssl
openssl_source_version=3.0.22-1~deb12u2
postgresql_source_package=postgresql-15
postgresql_source_version=15.20-0+deb12u1
libtelnet_source_package=libtelnet
libtelnet_source_version=0.21-5
# Every source package the recipe takes from Debian's archive.
debian_sources=("$qtbase_source_package=$qtbase_source_version"
    "$sqlite_source_package=$sqlite_source_version"
    "$openssl_source_package=$openssl_source_version"
    "$postgresql_source_package=$postgresql_source_version"
    "$libtelnet_source_package=$libtelnet_source_version")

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

# Shared libraries, Release, no tests or examples. Core, Gui, Widgets, Network, Sql and Xml
# (qt5compat includes QtXml's global header) with the Windows platform, style and image-format
# plugins, the OpenSSL TLS backend and the SQLite and PostgreSQL drivers.
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_EXAMPLES=OFF
    # QtTest is needed only where the tests are built, and they are built on Linux only.
    -DFEATURE_testlib=OFF
    -DFEATURE_xml=ON
    # Network with TLS by OpenSSL, linked (the backend plugin imports its DLLs, so they are
    # shipped with it); no second backend, so that every TLS line behaves the same.
    -DFEATURE_network=ON
    -DINPUT_openssl=linked
    -DFEATURE_openssl_linked=ON
    -DFEATURE_schannel=OFF
    -DFEATURE_dtls=OFF
    -DFEATURE_libproxy=OFF
    -DFEATURE_gssapi=OFF
    -DFEATURE_brotli=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_zstd=OFF
    # The journals' databases: Qt Sql with the SQLite driver on the SQLite put back into
    # src/3rdparty/sqlite (see build_windows_qt), and the PostgreSQL driver on the libpq built
    # here; no other driver. ODBC would be found in MinGW-w64 and built otherwise.
    -DFEATURE_sql=ON
    -DFEATURE_sql_sqlite=ON
    -DFEATURE_system_sqlite=OFF
    -DFEATURE_sql_odbc=OFF
    -DFEATURE_sql_psql=ON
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

# The plugins the deployed program loads (the rest of the folder follows from the programs'
# imports and the plugins'). Kept here, though they decide no byte of the Qt, as the list of
# what this Qt is built to give.
qt_windows_plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll
    imageformats/qico.dll imageformats/qgif.dll tls/qopensslbackend.dll
    sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll)

# OpenSSL from $1 (its unpacked source) into the prefix $2, shared: libcrypto-3-x64.dll and
# libssl-3-x64.dll in bin, their import libraries in lib, the headers in include. The places it
# reads its configuration and loads modules from are fixed at build time: they are set to a
# folder under Program Files, which only an administrator can write. OpenSSL's own default for
# a cross build is /usr/local, which on Windows is a folder of the current drive that any user
# may create. No programs, tests, engines as modules or legacy provider.
build_openssl() {
    local source="$1" prefix="$2" build="$3"
    mkdir -p "$build"
    (cd "$build" && CC=gcc-posix "$source/Configure" mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
        --prefix="C:/Program Files/OpenSSL" --openssldir=ssl --libdir=lib \
        shared no-tests no-module no-legacy)
    nice -n 10 make -C "$build" -j"$JOBS" build_libs
    cp "$build"/libcrypto-3-x64.dll "$build"/libssl-3-x64.dll "$prefix/bin/"
    cp "$build"/libcrypto.dll.a "$build"/libssl.dll.a "$prefix/lib/"
    mkdir -p "$prefix/include/openssl"
    cp "$source"/include/openssl/*.h "$build"/include/openssl/*.h "$prefix/include/openssl/"
}

# libpq from PostgreSQL's source $1 into the prefix $2, with OpenSSL from the prefix: libpq.dll
# in bin, its import library, libpq-fe.h and the headers it and Qt's driver include. Its
# service file's folder is fixed at build time, under Program Files as OpenSSL's.
build_libpq() {
    local source="$1" prefix="$2" build="$3"
    mkdir -p "$build"
    (cd "$build" && "$source/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --with-ssl=openssl --without-readline --without-zlib --without-icu \
        CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
        --prefix=/nonexistent --sysconfdir="C:/Program Files/PostgreSQL/etc")
    nice -n 10 make -C "$build/src/interfaces/libpq" -j"$JOBS"
    cp "$build/src/interfaces/libpq/libpq.dll" "$prefix/bin/"
    cp "$build/src/interfaces/libpq/libpq.a" "$prefix/lib/libpq.dll.a"
    cp "$source"/src/interfaces/libpq/{libpq-fe.h,libpq-events.h} "$source/src/include/postgres_ext.h" \
        "$build"/src/include/{pg_config.h,pg_config_ext.h} "$prefix/include/"
}

# libtelnet from its source $1 into the prefix $2, with its own build (regenerated by autoreconf,
# as Debian's build does, since Debian's patches change configure.ac): libtelnet-2.dll in bin,
# its import library, libtelnet.h and libtelnet.pc. Two things its source does not do for
# MinGW-w64: configure defines HAVE_ZLIB as 0 without zlib where the source asks only whether
# it is defined (so the define goes: no compression, which RFC 2217 does not use), and the C
# runtime's old name "environ", a macro, clashes with a member of its event (NO_OLDNAMES).
# A DLL needs libtool's -no-undefined.
build_libtelnet() {
    local source="$1" prefix="$2" build="$3"
    (cd "$source" && autoreconf -fi)
    mkdir -p "$build"
    (cd "$build" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" "$source/configure" \
        --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
        --disable-static --enable-shared --disable-util)
    sed -i '/#define HAVE_ZLIB 0/d' "$build/config.h"
    nice -n 10 make -C "$build" -j"$JOBS" CPPFLAGS=-DNO_OLDNAMES LDFLAGS=-no-undefined
    make -C "$build" install CPPFLAGS=-DNO_OLDNAMES LDFLAGS=-no-undefined
    rm -f "$prefix/lib/libtelnet.la"
}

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
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"

    # The libraries first, from Debian's source packages; Qt is configured against them.
    (cd "$sources" && apt-get source -q "$openssl_source_package=$openssl_source_version" \
        "$postgresql_source_package=$postgresql_source_version" \
        "$libtelnet_source_package=$libtelnet_source_version")
    local openssl postgresql libtelnet
    openssl=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$openssl_source_package-*")
    postgresql=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$postgresql_source_package-*")
    libtelnet=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$libtelnet_source_package-*")
    build_openssl "$openssl" "$prefix" "$builds/openssl"
    build_libpq "$postgresql" "$prefix" "$builds/libpq"
    build_libtelnet "$libtelnet" "$prefix" "$builds/libtelnet"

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
        -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_INCLUDE_DIR="$prefix/include" \
        -DOPENSSL_SSL_LIBRARY="$prefix/lib/libssl.dll.a" \
        -DOPENSSL_CRYPTO_LIBRARY="$prefix/lib/libcrypto.dll.a" \
        -DPostgreSQL_INCLUDE_DIR="$prefix/include" -DPostgreSQL_LIBRARY="$prefix/lib/libpq.dll.a" \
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
    # OpenSSL 3 is under the Apache License 2.0, PostgreSQL's libpq under the PostgreSQL
    # Licence; libtelnet is in the public domain (its author's notice).
    cp "$openssl/LICENSE.txt" "$prefix/licenses/openssl.txt"
    cp "$postgresql/COPYRIGHT" "$prefix/licenses/postgresql.txt"
    cp "$libtelnet/COPYING" "$prefix/licenses/libtelnet.txt"
    rm -rf "$work"
}
