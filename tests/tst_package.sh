#!/usr/bin/env bash
# The Debian package, made by CPack from this build into a temporary folder, then opened the way
# dpkg sees it: its files, its control fields, its desktop entry, its metainfo, its manual pages
# and its postinst; and then judged as Debian judges a package: lintian, with no error and no
# warning.
#   tst_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION
# The build's default target is built first (CPack would build it too): in the test suite
# everything is built already, so that step finds nothing to do and the package holds the
# programs the other tests ran.
set -euo pipefail

cpack=$1 build=$2 source=$3 version=$4

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate file update-mime-database lintian \
    appstreamcli man; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool not found (./setup.sh test installs it)" >&2
        exit 1
    }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# CPack reads its configuration before it builds: bring the build up to date first, so that
# the package follows the CMake files as they are now.
cmake --build "$build" >"$tmp/build.log" 2>&1 || {
    cat "$tmp/build.log" >&2
    echo "FAIL: build" >&2
    exit 1
}
(cd "$build" && "$cpack" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || {
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
}
shopt -s nullglob
debs=("$tmp"/out/*.deb)
arch=$(dpkg --print-architecture)
[ ${#debs[@]} -eq 1 ] || {
    echo "FAIL: expected one .deb, got: ${debs[*]:-none}" >&2
    exit 1
}
deb=${debs[0]}
[ "$(basename "$deb")" = "kliro-configurator_${version}_${arch}.deb" ] ||
    fail "file name $(basename "$deb")"

# Every file the package holds, and nothing else: the programs, each page of the help, the
# desktop entry, the icon and the note. A test, benchmark, fuzz target, screenshot maker or
# static library that slips into the install rules shows up here as an extra line.
expected=$tmp/expected.txt
{
    printf '%s\n' ./usr/bin/kliro-configurator ./usr/bin/kliro-tool ./usr/bin/kliro-panel-sim
    for page in "$source"/resources/help/*; do
        echo "./usr/share/kliro-configurator/help/$(basename "$page")"
    done
    echo ./usr/share/applications/kliro-configurator.desktop
    echo ./usr/share/mime/packages/kliro-configurator.xml
    for size in 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${size}x$size/apps/kliro-configurator.png"
    done
    echo ./usr/share/icons/hicolor/scalable/apps/kliro-configurator.svg
    echo ./usr/share/metainfo/ru.kliro.configurator.metainfo.xml
    for program in kliro-configurator kliro-tool kliro-panel-sim; do
        echo "./usr/share/man/man1/$program.1.gz"
    done
    echo ./usr/share/doc/kliro-configurator/README.Debian
    echo ./usr/share/doc/kliro-configurator/changelog.gz
    echo ./usr/share/doc/kliro-configurator/copyright
} | sort >"$expected"
dpkg-deb -c "$deb" >"$tmp/contents.txt"
grep -v '^d' "$tmp/contents.txt" | awk '{print $6}' | sort >"$tmp/files.txt"
diff -u "$expected" "$tmp/files.txt" || fail "the package's files differ from the list above"
# Owned by root; the programs executable by everyone, the rest readable.
while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || fail "$path owned by $owner"
    case "$path" in
    */) ;;
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
    esac
done <"$tmp/contents.txt"

# Control fields. (Each read whole before grep -q looks at it: with pipefail, a writer that
# grep -q leaves behind would fail the check at random.)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kliro-configurator ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project: $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The Maintainer field is the build's setting, and the changelog is signed by the same.
maintainer=$(sed -n 's/^KLIRO_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$maintainer" ] && [ "$(field Maintainer)" = "$maintainer" ] ||
    fail "Maintainer: $(field Maintainer), build setting: $maintainer"
[ -n "$(field Section)" ] || fail "no Section"
grep -q 'KLIRO' <<<"$(field Description)" || fail "Description: $(field Description)"
# dpkg-shlibdeps names the libraries the programs link; the platform plugins, the font the
# fixed layouts are measured in and the Russian texts of Qt's dialogs are named by hand, since
# no program links them. The Russian texts are a dependency: an installation without
# recommended packages still shows Russian file dialogs.
# The package names of a relations field, one a line, without versions.
names() { field "$1" | tr ',|' '\n' | sed 's/^ *//; s/[ (].*//'; }
depends=$(names Depends) recommends=$(names Recommends)
echo "Depends: $(field Depends)"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 \
    libqt6core5compat6 qt6-qpa-plugins fonts-liberation2 qt6-translations-l10n; do
    grep -qxF "$package" <<<"$depends" || fail "Depends lacks $package"
done
for package in xdg-utils libqt6sql6-psql; do
    grep -qxF "$package" <<<"$recommends" || fail "Recommends lacks $package"
done

# The unpacked tree, as dpkg lays it out under /.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/kliro-configurator.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
entry() { sed -n "s/^$1=//p" "$desktop"; }
# A file manager hands the entry the .kls file opened.
[ "$(entry Exec)" = "kliro-configurator %f" ] || fail "Exec=$(entry Exec)"
[ "$(entry MimeType)" = "application/x-kliro-settings;" ] || fail "MimeType=$(entry MimeType)"
# The type the entry names is the one the package's MIME file gives *.kls, as the desktop's
# database sees it once built from that file.
mime=$tmp/mime
mkdir -p "$mime/packages"
cp "$root/usr/share/mime/packages/kliro-configurator.xml" "$mime/packages/"
update-mime-database "$mime" >"$tmp/mime.log" 2>&1 || {
    cat "$tmp/mime.log" >&2
    fail "update-mime-database"
}
globs=$(cat "$mime/globs2" 2>/dev/null || true)
grep -qE '^[0-9]+:application/x-kliro-settings:\*\.kls$' <<<"$globs" || fail "globs2: $globs"
[ "$(entry Name)" = "KLIRO Configurator" ] || fail "Name=$(entry Name)"
[ "$(entry 'Name\[ru\]')" = "КЛИРО Конфигуратор" ] || fail "Name[ru]=$(entry 'Name\[ru\]')"
[ "$(entry Terminal)" = false ] || fail "Terminal=$(entry Terminal)"
# The icon the entry names is there, each picture in the folder of its real size.
for size in 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/$(entry Icon).png
    grep -q "PNG image data, $size x $size" <<<"$(file -b "$icon")" ||
        fail "icon $icon: $(file -b "$icon")"
done
grep -q 'SVG' <<<"$(file -b "$root/usr/share/icons/hicolor/scalable/apps/$(entry Icon).svg")" ||
    fail "no scalable icon"
# The metainfo is valid without the network, names the desktop entry and this version.
metainfo=$root/usr/share/metainfo/ru.kliro.configurator.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/appstream.log" 2>&1 || {
    cat "$tmp/appstream.log" >&2
    fail "appstreamcli validate"
}
grep -qF '<launchable type="desktop-id">kliro-configurator.desktop</launchable>' "$metainfo" ||
    fail "the metainfo names no desktop entry"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
# The help is where the installed program looks: ../share/kliro-configurator/help beside bin/.
[ -f "$root/usr/bin/../share/kliro-configurator/help/index.html" ] || fail "help not found"
grep -q dialout "$root/usr/share/kliro-configurator/help/index.html" ||
    fail "the help says nothing of the group dialout"
grep -q dialout "$root/usr/share/doc/kliro-configurator/README.Debian" ||
    fail "README.Debian says nothing of the group dialout"

# The stripped programs still run; each tells its version and use, the configurator without
# a display (no window opens), and each manual page is that use.
"$root/usr/bin/kliro-tool" --help >"$tmp/help.txt" || fail "kliro-tool --help"
grep -q 'kliro-tool check' "$tmp/help.txt" || fail "kliro-tool --help printed no commands"
export LC_ALL=C.UTF-8
for program in kliro-configurator kliro-tool kliro-panel-sim; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/$program" --version) ||
        fail "$program --version"
    [ "$out" = "$program $version" ] || fail "$program --version: $out"
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/$program" --help \
        >"$tmp/$program.help" || fail "$program --help"
    grep -q "^Использование: $program" "$tmp/$program.help" || fail "$program --help: no use"
    man -l "$root/usr/share/man/man1/$program.1.gz" >"$tmp/$program.man" 2>"$tmp/man.log" ||
        fail "man $program: $(cat "$tmp/man.log")"
    grep -qE "Использование: +$program" "$tmp/$program.man" || fail "man $program: no use"
    grep -qE "^ +$program +- " "$tmp/$program.man" || fail "man $program: no name line"
    grep -q -- "--version" "$tmp/$program.man" || fail "man $program: no --version"
done
for program in "$root"/usr/bin/*; do
    grep -q 'not stripped' <<<"$(file -b "$program")" && fail "$program not stripped"
done

# The postinst prints one line about dialout, ends well and changes no one's groups.
dpkg-deb -e "$deb" "$tmp/control"
postinst=$tmp/control/postinst
[ -x "$postinst" ] || fail "no executable postinst"
commands=$(grep -vE '^\s*(#|echo )' "$postinst")
grep -qwE 'adduser|usermod|gpasswd|addgroup|useradd' <<<"$commands" && fail "the postinst changes groups"
out=$(sh "$postinst" configure) || fail "postinst configure failed"
{ [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q dialout <<<"$out"; } || fail "postinst printed: $out"
[ -z "$(sh "$postinst" abort-upgrade)" ] || fail "postinst speaks outside configure"

# The documents Debian asks of every package: the copyright file in the machine-readable form,
# a changelog whose latest entry is this version, signed by the maintainer.
copyright=$root/usr/share/doc/kliro-configurator/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "copyright is not in the machine-readable form"
grep -qx 'Files: \*' "$copyright" || fail "copyright has no Files: * paragraph"
changelog=$(gzip -dc "$root/usr/share/doc/kliro-configurator/changelog.gz")
[ "$(head -1 <<<"$changelog")" = "kliro-configurator ($version) unstable; urgency=medium" ] ||
    fail "changelog starts: $(head -1 <<<"$changelog")"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "changelog is not signed by $maintainer"

# lintian's verdict: any error (E:) or warning (W:) fails; the informational tags are shown.
lintian --fail-on error,warning --display-info "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian: $(grep -cE '^[EW]: ' "$tmp/lintian.log") error or warning tag(s)"
cat "$tmp/lintian.log"

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "package $(basename "$deb") checked"
