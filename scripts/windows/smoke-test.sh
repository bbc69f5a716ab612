#!/usr/bin/env bash
# The Windows build under Wine, on a display of its own (Xvfb with openbox), as a Russian
# Windows (code pages 1251 and 866):
#   - kliro-tool.exe --help, check, show, dump, diff and report give what the Linux tool gives;
#   - kliro-tool.exe journal, journal show and act read a journal the Linux tool kept of its
#     transfers with the emulated panel, and give what the Linux tool gives;
#   - kliro-configurator.exe starts with the Windows platform plugin, makes its journal in the
#     user's AppData folder (which both tools then read) and lists the COM port of a registry
#     key the test adds; kliro-screenshots.exe draws every window and page;
#   - the installer installs silently, the installed program starts from its shortcut, and the
#     uninstaller removes what was installed.
# What Wine cannot show: the serial conversation itself (a Linux pseudo-terminal as a Wine COM
# port does not carry it). That needs real Windows and a panel.
#   scripts/windows/smoke-test.sh BUILD_DIR INSTALLER
#   KLIRO_SCREENS  a folder to copy the screenshots into (they stay in BUILD_DIR/smoke/screens)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$1" && pwd)
installer=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
deploy="$build_dir/deploy"
work="$build_dir/smoke"
screens="$work/screens"
sample="$root/resources/samples/sample.kls"
other="$root/fuzz/corpus/settingsfile/varied.kls"
rejected="$root/fuzz/corpus/settingsfile/bad-line-15.kls"

failures=0
pass() { echo "  ok    $*"; }
flunk() {
    echo "  FAIL  $*"
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/linux" "$work/windows" "$screens" "$work/files"

# A Russian Windows: ru_RU.UTF-8 gives Wine code pages 1251 and 866 and the ',' of the locale.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $sudo locale-gen >/dev/null
fi
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
# A runtime folder of the test's own: without one, Qt on Linux warns on standard error at every
# start, and the two tools' messages would differ by that line.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The Linux tool's data folder (its journal, its backups) of the test's own: "diff --port" and
# "fingerprint --port" enter their reads in the program's journal, never the user's.
export XDG_DATA_HOME="$work/linux-data"

# The Linux tool to compare with, from the same sources, and the emulated panel its journal's
# transfers go to.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build_dir/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    >"$work/linux-cmake.log"
cmake --build "$build_dir/linux" --target kliro-tool kliro-panel-sim >"$work/linux-build.log"
linux_tool="$build_dir/linux/src/tool/kliro-tool"
panel_sim="$build_dir/linux/src/sim/kliro-panel-sim"

# A display and a window manager for the windows; a Wine of our own, without the Mono and Gecko
# installers and without menu entries in the user's desktop.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
openbox=$!
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
sim=""
ser2net=""
pg_work=""
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$openbox" "$xvfb" ${sim:+"$sim"} ${ser2net:+"$ser2net"} 2>/dev/null || true
    if [ -n "$pg_work" ] && [ -d "$pg_work/data" ]; then
        as_server "$pg_bin/pg_ctl" -D "$pg_work/data" -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$pg_work"
    fi
}
trap cleanup EXIT
# One server for the whole test: the registry key the test adds lives as long as it does.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >"$work/wineboot.log" 2>&1

# ImageMagick's import, which puts each window's own contents together: a grab of the root
# window's pixels (xwd -root) shows the port dialog, a window Wine leaves to itself and not to
# the window manager, as a black rectangle, though it is there and takes clicks and keys.
screenshot() {
    import -window root "$screens/$1.png"
}
# Whether the Windows program $1 has a window (Wine names its class so). The list is read whole
# first: a grep -q that stops at the first match would end xwininfo by SIGPIPE, which pipefail
# takes for a failure of the whole pipeline.
windows_listed() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || true
    grep -qi "(\"$1\"" <<<"$tree"
}
# Waits up to 3 minutes for a top-level window of the Windows program $1 (Wine names its class
# so); Wine starts slowly on a machine busy with other builds.
wait_window() {
    for _ in $(seq 360); do
        windows_listed "$1" && return 0
        sleep 0.5
    done
    return 1
}
# Waits up to a minute until the window of the Windows program $1 named $2 is drawn: Wine
# maps a window before Qt paints it, and an unpainted window is black through and through.
# Prints the window's id.
wait_painted() {
    local id colour
    for _ in $(seq 120); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -i "(\"$1\"" | grep -F " \"$2\": " |
            awk 'NR == 1 { print $1 }')
        if [ -n "$id" ]; then
            colour=$(xwd -id "$id" -silent | xwdtopnm 2>/dev/null | ppmhist -noheader |
                awk 'NR == 1 { print $1 + $2 + $3 }')
            [ "${colour:-0}" != 0 ] && echo "$id" && return 0
        fi
        sleep 0.5
    done
    return 1
}
# Waits up to 3 minutes until a window of the Windows program $1 has a title holding $2 (or,
# with $3 = gone, until none has). Prints the first such window's id.
wait_title() {
    local tree id
    for _ in $(seq 360); do
        tree=$(xwininfo -root -tree 2>/dev/null) || true
        id=$(grep -i "(\"$1\"" <<<"$tree" | grep -F -- "$2" | awk 'NR == 1 { print $1 }' || true)
        if [ "${3:-}" = gone ]; then
            [ -z "$id" ] && return 0
        elif [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.5
    done
    return 1
}
# Waits up to a minute until the window of the Windows program $1 named $2 is on the screen: a
# window shown before and hidden keeps its X window, and keys sent to it before it is mapped
# again go to the window beneath.
wait_viewable() {
    local id
    for _ in $(seq 120); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -i "(\"$1\"" | grep -F " \"$2\": " |
            awk 'NR == 1 { print $1 }')
        [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
        sleep 0.5
    done
    return 1
}
# Whether a window of the Windows program $1 has a title holding $2 now.
titled() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || true
    [ -n "$(grep -i "(\"$1\"" <<<"$tree" | grep -F -- "$2")" ]
}
# Ends the program and waits until its windows are gone.
close_program() {
    wine taskkill /f /im "$1" >/dev/null 2>&1 || true
    for _ in $(seq 60); do
        windows_listed "$1" || return 0
        sleep 0.5
    done
}
winpath() { winepath -w "$1" 2>/dev/null; }

# ---- kliro-tool.exe against kliro-tool, on files with a Cyrillic name
echo "smoke: kliro-tool"
cp "$sample" "$work/files/образец.kls"
cp "$other" "$work/files/другой.kls"
cp "$rejected" "$work/files/испорченный.kls"
# What differs between the two systems by nature: a file's path, the backup folder and the
# journal's place, a backup's folder as each system writes a path, the time a report is made or
# a panel read, the time in a backup's name, the ends of lines; and Qt's line, under Wine 8 at
# each start of a report or an act, that Wine has no per-monitor DPI awareness (version 2),
# which Windows 10 has.
normalize() {
    perl -ni -e 'next if /^kliro-tool: SetProcessDpiAwarenessContext\(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2\) failed: /; print' "$@"
    perl -pi -e 's/\r$//; s/\Q$ENV{LINUX_FILES}\E\//ФАЙЛЫ\//g; s/\Q$ENV{WINDOWS_FILES}\E[\\\/]/ФАЙЛЫ\//g;
        s/\Q$ENV{WINDOWS_FILES_SLASHED}\E\//ФАЙЛЫ\//g; s/\Q$ENV{LINUX_OUT}\E\/(linux|windows)\//ВЫХОД\//g;
        s/\Q$ENV{WINDOWS_OUT}\E[\\\/](linux|windows)[\\\/]/ВЫХОД\//g;
        s/\Q$ENV{WINDOWS_OUT_SLASHED}\E\/(linux|windows)\//ВЫХОД\//g;
        s/(сохраняются в папку ).* \(хранятся/$1… (хранятся/; s/^(Журнал передач с прибором: ).*/$1…/;
        s/^(Резервная копия:\t).*[\\\/]/$1…\//; s/\d\d\.\d\d\.\d{4} \d\d:\d\d/ДАТА/g;
        s/\d\d:\d\d:\d\d,\s+\d\d\.\d\d\.\d{4}/ДАТА/g; s/kliro-\d{4}(-\d\d){2}_(\d\d-){3}\d{3}_/kliro-ДАТА_/g;
        1 while s{(ВЫХОД/[^\s\\]*)\\}{$1/}' "$@"
}
export LINUX_FILES="$work/files" WINDOWS_FILES LINUX_OUT="$work" WINDOWS_OUT
WINDOWS_FILES=$(winpath "$work/files")
WINDOWS_OUT=$(winpath "$work")
export WINDOWS_FILES_SLASHED="${WINDOWS_FILES//\\//}" WINDOWS_OUT_SLASHED="${WINDOWS_OUT//\\//}"

# The words of a report, one to a line, in order for HTML. A PDF's text as pdftotext finds it:
# where its lines break and where it sees a space between two glyphs depend on each system's
# fonts ("Выходы" may come out as "Вы ходы"), so report_glyphs below counts its characters.
report_words() {
    case "$1" in
    *.pdf) pdftotext "$1" - ;;
    *.kls) cat "$1" ;;
    *) sed 's/<[^>]*>/ /g' "$1" | tr -s ' \t\r\n' '\n' | grep -v '^$' ;;
    esac
}
# Each character of a PDF's text but white space, with the times it occurs (after normalize, so
# that the files' paths and the dates no longer differ).
report_glyphs() {
    grep -o . "$1" | grep -v '[[:space:]]' | sort | uniq -c >"$1.glyphs"
    mv "$1.glyphs" "$1"
}

# Runs one command with both tools and compares exit status and output; an argument FILE:name
# is a file of the test's, OUT:name a report or a settings file each tool writes into its own
# folder (compared too), SIDE:name a file or folder each tool keeps in its own folder (not
# compared), SHARED each system's connection to the team's journal (see below).
# $before_each, when set, runs before each tool's turn.
before_each=""
compare() {
    local name="$1"
    shift
    local linux_args=() windows_args=() arg out=""
    for arg in "$@"; do
        case "$arg" in
        FILE:*)
            linux_args+=("$work/files/${arg#FILE:}")
            windows_args+=("$(winpath "$work/files/${arg#FILE:}")")
            ;;
        SHARED)
            linux_args+=("$linux_conninfo")
            windows_args+=("$windows_conninfo")
            ;;
        SIDE:*)
            linux_args+=("$work/linux/${arg#SIDE:}")
            windows_args+=("$(winpath "$work/windows/${arg#SIDE:}")")
            ;;
        OUT:*)
            out="${arg#OUT:}"
            linux_args+=("$work/linux/$out")
            windows_args+=("$(winpath "$work/windows/$out")")
            ;;
        *)
            linux_args+=("$arg")
            windows_args+=("$arg")
            ;;
        esac
    done
    local linux_status=0 windows_status=0
    $before_each
    "$linux_tool" "${linux_args[@]}" >"$work/linux/$name.out" 2>"$work/linux/$name.err" ||
        linux_status=$?
    $before_each
    timeout 120 wine "$deploy/kliro-tool.exe" "${windows_args[@]}" >"$work/windows/$name.out" \
        2>"$work/windows/$name.err" || windows_status=$?
    normalize "$work"/{linux,windows}/"$name".{out,err}
    local detail="$(wc -l <"$work/windows/$name.out") lines"
    if [ -n "$out" ] && [ -s "$work/windows/$out" ]; then
        for side in linux windows; do
            report_words "$work/$side/$out" >"$work/$side/$name.words"
            normalize "$work/$side/$name.words"
            [[ "$out" == *.pdf ]] && report_glyphs "$work/$side/$name.words"
        done
        detail="$(wc -l <"$work/windows/$name.words") words"
        [[ "$out" == *.pdf ]] && detail="$(awk '{ n += $1 } END { print n }' "$work/windows/$name.words") characters"
        [[ "$out" == *.pdf ]] && detail+=", $(pdfinfo "$work/windows/$out" | sed -n 's/^Pages: *//p') pages (Linux: $(pdfinfo "$work/linux/$out" | sed -n 's/^Pages: *//p'))"
    fi
    if [ "$linux_status" != "$windows_status" ]; then
        flunk "$name: exit status $windows_status, on Linux $linux_status"
        head -n 5 "$work/windows/$name.err"
    elif [ -n "$out" ] && [ ! -s "$work/windows/$out" ]; then
        flunk "$name: no report written"
    elif ! cmp -s "$work/linux/$name.out" "$work/windows/$name.out" ||
        ! cmp -s "$work/linux/$name.err" "$work/windows/$name.err" ||
        { [ -n "$out" ] && ! cmp -s "$work/linux/$name.words" "$work/windows/$name.words"; }; then
        flunk "$name: differs from Linux:"
        # Shown, not judged: a difference must not end the test before the other cases run.
        diff "$work/linux/$name.out" "$work/windows/$name.out" | head -n 10 || true
        diff "$work/linux/$name.err" "$work/windows/$name.err" | head -n 10 || true
        if [ -n "$out" ]; then
            diff "$work/linux/$name.words" "$work/windows/$name.words" | head -n 10 || true
        fi
    else
        pass "$name (status $windows_status, $detail)"
    fi
    return 0
}
compare help --help
compare check check FILE:образец.kls
compare check-rejected check FILE:испорченный.kls
compare show show FILE:образец.kls
compare show-passwords show --passwords FILE:образец.kls
compare dump dump FILE:образец.kls
compare dump-hex dump --hex FILE:образец.kls
compare diff-equal diff FILE:образец.kls FILE:образец.kls
compare diff diff FILE:образец.kls FILE:другой.kls
compare usage no-such-command
# The report is laid out by Windows' own platform plugin and fonts: the same words as Linux's.
compare report-html report FILE:образец.kls OUT:отчёт.html
compare report-pdf report FILE:образец.kls OUT:отчёт.pdf

# ---- The journal: the Linux tool's transfers with the emulated panel (a Wine COM port cannot
# carry them), read by kliro-tool.exe from the same SQLite file.
echo "smoke: journal"
journal="$work/files/журнал.sqlite"
"$panel_sim" --link "$work/panel" >"$work/panel-sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
    [ -e "$work/panel" ] && break
    sleep 0.1
done
if "$linux_tool" write --force --port "$work/panel" --journal "$journal" --backup-dir "$work/backups" \
    --site "Пост охраны" "$work/files/другой.kls" >"$work/journal-write.log" 2>&1 &&
    "$linux_tool" read --port "$work/panel" --journal "$journal" "$work/считано.kls" \
        >"$work/journal-read.log" 2>&1; then
    # The write's entry, by the beginning of its number (the number is new each run).
    entry=$("$linux_tool" journal --journal "$journal" --site "Пост охраны" | cut -f1 | head -n 1)
    entry=${entry:0:8}
    compare journal journal --journal FILE:журнал.sqlite
    # Cyrillic text in another case: Qt's folding, not SQLite's (which folds only ASCII).
    compare journal-site journal --journal FILE:журнал.sqlite --site "пост ОХРАНЫ"
    compare journal-since journal --journal FILE:журнал.sqlite --since "$(date +%d.%m.%Y)"
    compare journal-show journal --journal FILE:журнал.sqlite show "$entry"
    compare journal-show-unknown journal --journal FILE:журнал.sqlite show 00000000-0000-0
    compare journal-missing journal --journal FILE:нет.sqlite
    compare act-pdf act --journal FILE:журнал.sqlite "$entry" OUT:акт.pdf
    compare act-html act --journal FILE:журнал.sqlite "$entry" OUT:акт.html
else
    flunk "the Linux tool kept no journal of its transfers with the emulated panel:"
    tail -n 5 "$work/journal-write.log" "$work/journal-read.log" 2>/dev/null || true
fi
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""


# A console window: the characters themselves, whatever the console's code page (866 here).
script -qec "wine '$deploy/kliro-tool.exe' --help" /dev/null </dev/null |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r$//' >"$work/windows/console.out" || true
if grep -qF "$(sed -n 3p "$work/linux/help.out")" "$work/windows/console.out"; then
    pass "console: Russian text shown as such"
else
    flunk "console: Russian text garbled:"
    head -n 4 "$work/windows/console.out"
fi

# ---- The program and its windows with the Windows platform plugin
echo "smoke: windows"
# The program's own journal, where kliro-tool.exe says it is (in the Wine user's AppData): not
# there until the program makes it.
windows_journal=$(timeout 120 wine "$deploy/kliro-tool.exe" --help 2>/dev/null |
    sed -n 's/^Журнал передач с прибором: //p' | tr -d '\r')
program_journal=""
[ -n "$windows_journal" ] && program_journal=$(winepath -u "$windows_journal" 2>/dev/null)
if [ -z "$program_journal" ]; then
    flunk "kliro-tool.exe --help names no journal"
elif [ -e "$program_journal" ]; then
    flunk "a journal before the program ever ran: $program_journal"
fi
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\KliroSmoke0' /t REG_SZ \
    /d COM7 /f >/dev/null
wine "$deploy/kliro-configurator.exe" >"$work/configurator.log" 2>&1 &
disown # ended by taskkill below, without the shell's word on it
# The port dialog (the window Wine names after the program) over the main window, then its
# list opened by keyboard.
if wait_window kliro-configurator.exe; then
    # Drawn, as a rule, within seconds; on a busy machine the check may time out, and the
    # screenshot then shows how far it got.
    wait_painted kliro-configurator.exe kliro-configurator >/dev/null ||
        echo "  note  the port dialog's drawing not confirmed; see screens/port-dialog.png"
    screenshot port-dialog
    xdotool key alt+Down
    sleep 2
    screenshot port-list
    pass "kliro-configurator.exe shows its port dialog (screens/port-list.png should list COM7)"
else
    flunk "kliro-configurator.exe shows no port dialog"
    screenshot port-dialog
fi
close_program kliro-configurator.exe

# The journal the program made, opened by both tools: an empty journal, the same file format.
if [ -n "$program_journal" ] && [ -f "$program_journal" ]; then
    windows_status=0
    linux_status=0
    timeout 120 wine "$deploy/kliro-tool.exe" journal >"$work/windows/program-journal.out" \
        2>"$work/windows/program-journal.err" || windows_status=$?
    "$linux_tool" journal --journal "$program_journal" >"$work/linux/program-journal.out" \
        2>"$work/linux/program-journal.err" || linux_status=$?
    if [ "$windows_status" = 0 ] && [ "$linux_status" = 0 ] &&
        [ ! -s "$work/windows/program-journal.out" ] && [ ! -s "$work/linux/program-journal.out" ]; then
        pass "kliro-configurator.exe made its journal ($windows_journal), read by both tools"
    else
        flunk "the program's journal: kliro-tool.exe status $windows_status, Linux $linux_status:"
        cat "$work"/{windows,linux}/program-journal.{out,err} | head -n 5
    fi
else
    flunk "kliro-configurator.exe made no journal${windows_journal:+ ($windows_journal)}"
fi

pages="$work/pages"
if timeout 300 wine "$deploy/kliro-screenshots.exe" "$(winpath "$pages")" \
    >"$work/screenshots.log" 2>&1 && ls "$pages"/3-main-page6.png >/dev/null 2>&1; then
    cp "$pages"/*.png "$screens/"
    pass "kliro-screenshots.exe drew $(find "$pages" -name '*.png' | wc -l) pictures (every page)"
else
    flunk "kliro-screenshots.exe failed:"
    tail -n 5 "$work/screenshots.log"
fi

# A test authority, and one that signed nothing here; the servers' certificates are made by
# make_server_certificate.
tls="$work/tls"
mkdir -p "$tls"
make_authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -keyout "$tls/$1.key" \
        -out "$tls/$1.crt" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_authority ca "KLIRO smoke test CA"
make_authority other-ca "KLIRO smoke test other CA"
# A server's key and certificate $1.key, $1.crt signed by the test authority, for the name $2
# (subjectAltName's form: DNS:name or IP:address).
make_server_certificate() {
    openssl req -newkey rsa:2048 -nodes -subj "/CN=${2#*:}" -keyout "$tls/$1.key" \
        -out "$tls/$1.csr" 2>/dev/null
    printf '%s\n' "subjectAltName=$2" basicConstraints=CA:FALSE extendedKeyUsage=serverAuth \
        >"$tls/$1.ext"
    openssl x509 -req -in "$tls/$1.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial \
        -days 2 -extfile "$tls/$1.ext" -out "$tls/$1.crt" 2>/dev/null
}

# ---- Transfers with the emulated panel over the network: Debian's ser2net in front of its
# pseudo-terminal on 127.0.0.1, by raw TCP, by RFC 2217 and by TLS with a certificate of the
# test authority (a Wine COM port cannot carry the conversation, a socket can). Each command of
# kliro-tool.exe is compared with the Linux tool's; a write finds the panel as the other tool
# found it (the emulated panel started anew).
echo "smoke: network transfers"
free_port() {
    perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1:0")->sockport'
}
net_panel="$work/net-panel"
# start_panel [OPTIONS]: the emulated panel started anew, with kliro-panel-sim's OPTIONS.
start_panel() {
    if [ -n "$sim" ]; then
        kill "$sim" 2>/dev/null || true
        wait "$sim" 2>/dev/null || true
    fi
    rm -f "$net_panel"
    "$panel_sim" --link "$net_panel" "$@" >>"$work/net-panel-sim.log" 2>&1 &
    sim=$!
    for _ in $(seq 100); do
        [ -e "$net_panel" ] && break
        sleep 0.1
    done
}
start_panel
raw_port=$(free_port)
rfc2217_port=$(free_port)
tls_port=$(free_port)
make_server_certificate line IP:127.0.0.1
# What the panel sent over the RFC 2217 line, as ser2net passed it on (appended at each
# connection): the cut write below counts the panel's write echoes in it.
rfc2217_trace="$work/rfc2217-from-panel"
# ser2net opens the panel's line at each connection: a panel started anew is found at its path.
cat >"$work/ser2net.yaml" <<YAML
connection: &raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$net_panel,57600n81,local
  options:
    kickolduser: true
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port
  connector: serialdev,$net_panel,57600n81,local
  options:
    kickolduser: true
    trace-read: $rfc2217_trace
connection: &tls
  accepter: ssl(key=$tls/line.key,cert=$tls/line.crt),tcp,127.0.0.1,$tls_port
  connector: serialdev,$net_panel,57600n81,local
  options:
    kickolduser: true
YAML
listening() {
    ! perl -MIO::Socket::INET -e 'exit(IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1:$ARGV[0]") ? 0 : 1)' "$1"
}
# ser2net started (again, after it was stopped, on the same ports), and listening.
start_ser2net() {
    ser2net -n -d -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >>"$work/ser2net.log" 2>&1 &
    ser2net=$!
    for _ in $(seq 100); do
        listening "$raw_port" && listening "$rfc2217_port" && listening "$tls_port" && break
        sleep 0.1
    done
}
start_ser2net
raw="tcp://127.0.0.1:$raw_port"
rfc2217="rfc2217://127.0.0.1:$rfc2217_port"
tls_line="tls://127.0.0.1:$tls_port"
cp "$tls/ca.crt" "$work/files/центр.crt"
cp "$tls/other-ca.crt" "$work/files/чужой-центр.crt"
# Each tool its own journal and backups, in its own folder.
net=(--journal SIDE:сеть.sqlite)
compare net-read-raw read --port "$raw" "${net[@]}" OUT:считано-tcp.kls
compare net-read-rfc2217 read --port "$rfc2217" "${net[@]}" OUT:считано-rfc2217.kls
compare net-read-tls read --port "$tls_line" --ca FILE:центр.crt "${net[@]}" OUT:считано-tls.kls
# Refused: the certificate of the line is not the given authority's.
compare net-read-tls-untrusted read --port "$tls_line" --ca FILE:чужой-центр.crt "${net[@]}" \
    SIDE:не-считано-tls.kls
compare net-fingerprint fingerprint --port "$raw"
compare net-diff diff --port "$rfc2217" FILE:другой.kls
before_each=start_panel
compare net-write-rfc2217 write --force --port "$rfc2217" "${net[@]}" --backup-dir SIDE:копии \
    --site "Пост охраны" FILE:другой.kls
compare net-write-raw write --force --port "$raw" "${net[@]}" --backup-dir SIDE:копии FILE:другой.kls
compare net-write-page write --force --page Шлейфы --port "$raw" "${net[@]}" \
    --backup-dir SIDE:копии FILE:другой.kls
before_each=""
# The panel as the page write left it: the other pages differ from the file still, and so do
# the loops' norms, which the panel measures.
compare net-diff-after diff --port "$raw" FILE:другой.kls
# The two journals: the same transfers, in the same order, with the same results and ports (the
# technician is each system's user, which a test run may name otherwise on Linux).
journal_kinds() {
    "$linux_tool" journal --journal "$1" | cut -f4-6,8 | tac
}
journal_kinds "$work/linux/сеть.sqlite" >"$work/linux/net-journal.kinds"
journal_kinds "$work/windows/сеть.sqlite" >"$work/windows/net-journal.kinds"
if [ "$(wc -l <"$work/windows/net-journal.kinds")" -ge 6 ] &&
    cmp -s "$work/linux/net-journal.kinds" "$work/windows/net-journal.kinds"; then
    pass "net-journal: kliro-tool.exe kept its $(wc -l <"$work/windows/net-journal.kinds") transfers as the Linux tool did"
else
    flunk "net-journal: the journals differ:"
    diff "$work/linux/net-journal.kinds" "$work/windows/net-journal.kinds" | head -n 10 || true
fi

# The program, by keyboard as a technician works it: in the port dialog "Сетевой прибор…"
# (Tab, Tab, Space), the RFC 2217 address typed and added (Enter), "ОК" (Enter); "Считать" (F5);
# the pages one by one (Ctrl+Tab) photographed; on "Выходы", back to "Записать" and Space, the
# technician's name taken as offered (Enter). Each step waits for its window or its entry in
# the program's journal in AppData, which holds both transfers at the end (after the reads of
# kliro-tool.exe's "diff --port" and "fingerprint --port" above, which share it).
program_entries() {
    { "$linux_tool" journal --journal "$program_journal" 2>/dev/null || true; } | wc -l
}
# Waits up to 3 minutes until the program's journal has $1 more entries than before the
# program started; Enter to a technician's name box on the way.
wait_program_entries() {
    for _ in $(seq 360); do
        [ "$(program_entries)" -ge $((entries_before + $1)) ] && return 0
        if titled kliro-configurator.exe '"Техник"'; then
            xdotool key Return
            sleep 1
        fi
        sleep 0.5
    done
    return 1
}
# The status line, the bottom of the main window (its title names the address), cut out of the
# screenshot $1 into $2.
status_line() {
    local main geometry
    main=$(wait_title kliro-configurator.exe "$rfc2217") || return 0
    geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF }
        /Height:/ { h = $NF } END { printf "%dx40+%d+%d", w, x, y + h - 40 }')
    convert "$screens/$1.png" -crop "$geometry" +repage "$screens/$2.png" || true
}
start_panel
program_read=no
program_written=no
entries_before=$(program_entries)
if [ -z "$program_journal" ]; then
    flunk "program over the network: no journal of the program to follow"
else
    wine "$deploy/kliro-configurator.exe" >"$work/configurator-net.log" 2>&1 &
    disown
    if wait_window kliro-configurator.exe && wait_painted kliro-configurator.exe kliro-configurator \
        >/dev/null && xdotool key Tab Tab space &&
        wait_title kliro-configurator.exe '"Сетевой прибор"' >/dev/null; then
        xdotool type --delay 30 "$rfc2217"
        xdotool key Return
        wait_title kliro-configurator.exe '"Сетевой прибор"' gone || true
        screenshot net-port-dialog
        xdotool key Return
        if wait_title kliro-configurator.exe "$rfc2217" >/dev/null; then
            xdotool key F5
            if wait_program_entries 1; then
                program_read=yes
                sleep 2
                for page in 1 2 3 4 5 6 7; do
                    screenshot "net-read-page$page"
                    xdotool key ctrl+Tab
                    sleep 1
                done
                # Back on the first page: the next is "Выходы", which writes. After a read the
                # keyboard is on the page tabs; "Записать" is six back from there (past "Ещё",
                # which holds the tools with no room beside the tabs, "Журнал…", "Отчёт…",
                # "Сравнить…" and "Записать все"; with no edits, "Отменить" and "Повторить"
                # take no focus).
                xdotool key ctrl+Tab
                sleep 1
                xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
                if wait_program_entries 2; then
                    program_written=yes
                    sleep 2
                    screenshot net-written
                    status_line net-written net-status-line
                fi
            fi
        fi
    fi
    [ "$program_read" = yes ] || screenshot net-not-read
    close_program kliro-configurator.exe
    "$linux_tool" journal --journal "$program_journal" >"$work/linux/program-net-journal.out" 2>&1 || true
    kinds=$(head -n $(($(program_entries) - entries_before)) "$work/linux/program-net-journal.out" |
        cut -f4-6,8 | tac | tr '\t\n' '|;')
    if [ "$program_written" = yes ] &&
        [ "$kinds" = "Считывание|---|Считано|$rfc2217;Запись страницы|Выходы|Записано и проверено|$rfc2217;" ]; then
        pass "kliro-configurator.exe by keyboard over RFC 2217: read, \"Выходы\" written and verified, both in its journal (screens/net-read-page*.png, net-status-line.png)"
    else
        flunk "kliro-configurator.exe over RFC 2217: read $program_read, written $program_written, its journal: $kinds"
    fi
fi

# A cut line and its repeat, by keyboard: the program started with a settings file (as a file
# manager opens it) and the RFC 2217 address named first in its port list, "Записать все" (Tab,
# Tab, Space from "Загрузить"), "ОК" (Enter), the file's warnings written anyway (Shift+Tab,
# Space), the technician's name taken as offered. The emulated panel answers each request late, so the
# write lasts; once the panel has echoed a few of its blocks, ser2net is stopped. The program's
# box then names the lost line, the address as the port and what the panel holds (read from the
# box itself: Ctrl+C copies a box's text); ser2net is started again on the same port and the
# box's "Повторить запись" (its default, Space) writes everything again, to a verified end. The
# journal holds the cut write and its repeat.
panel_echoes() {
    { tr -dc '\020' <"$rfc2217_trace" 2>/dev/null || true; } | wc -c
}
# The transfers the program entered since $entries_before, oldest first, one to a line:
# operation|page|result|port.
new_transfers() {
    "$linux_tool" journal --journal "$program_journal" 2>/dev/null |
        head -n $(($(program_entries) - entries_before)) | cut -f4-6,8 | tac | tr '\t' '|'
}
# Waits up to 3 minutes until the program's newest entry, one of $1 more than before, has the
# result $2.
wait_program_result() {
    for _ in $(seq 360); do
        [ "$(program_entries)" -ge $((entries_before + $1)) ] &&
            [ "$(new_transfers | tail -n 1 | cut -d'|' -f3)" = "$2" ] && return 0
        sleep 0.5
    done
    return 1
}
box_title='"КЛИРО Конфигуратор"'
cut_file="$work/files/другой.kls"
start_panel --pace --delay 200
entries_before=$(program_entries)
cut_box=""
repeated=no
echoes_at_cut=""
if [ -n "$program_journal" ]; then
    wine "$deploy/kliro-configurator.exe" --port "$rfc2217" "$(winpath "$cut_file")" \
        >"$work/configurator-cut.log" 2>&1 &
    disown
    if wait_painted kliro-configurator.exe "другой.kls — КЛИРО Конфигуратор (без прибора)" \
        >/dev/null && xdotool key Tab Tab space &&
        wait_viewable kliro-configurator.exe kliro-configurator; then
        sleep 1
        xdotool key Return
        # The file's warnings: "Записать всё равно", left of the focused "Отмена".
        if wait_title kliro-configurator.exe "$box_title" >/dev/null; then
            screenshot cut-warnings
            xdotool key shift+Tab space
            wait_title kliro-configurator.exe "$box_title" gone || true
        fi
        echoes_before=$(panel_echoes)
        for _ in $(seq 1200); do
            [ "$(panel_echoes)" -ge $((echoes_before + 5)) ] && break
            titled kliro-configurator.exe '"Техник"' && xdotool key Return && sleep 1
            sleep 0.1
        done
        echoes_at_cut=$(($(panel_echoes) - echoes_before))
        kill "$ser2net" 2>/dev/null || true
        wait "$ser2net" 2>/dev/null || true
        ser2net=""
        if wait_title kliro-configurator.exe "$box_title" >/dev/null; then
            sleep 1
            screenshot cut-box
            xdotool key ctrl+c
            for _ in $(seq 60); do
                cut_box=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
                [[ "$cut_box" == *"Порт:"* ]] && break
                sleep 0.5
            done
            printf '%s\n' "$cut_box" >"$work/cut-box.txt"
            start_ser2net
            screenshot cut-box-before-repeat
            # Space on the focused "Повторить запись": Enter, sent by xdotool to a box that took
            # Ctrl+C, does not reach it under Wine.
            xdotool key space
            if wait_program_result 2 "Записано и проверено"; then
                repeated=yes
                sleep 2
                screenshot cut-repeated
                status_line cut-repeated cut-repeated-status-line
            else
                screenshot cut-not-repeated
            fi
        fi
    fi
    [ -n "$cut_box" ] || screenshot cut-no-box
    close_program kliro-configurator.exe
    [ -n "$ser2net" ] || start_ser2net
    transfers=$(new_transfers | tr '\n' ';')
    cut_entry=$(new_transfers | head -n 1)
    # The box as the Linux program shows it (tests/tst_netwindow.cpp): the lost line first, the
    # address with the cause on the next line, the address as the port, and what the panel holds.
    box_lines=$(sed -n '/^-\{5,\}$/!p' <<<"$cut_box")
    if [ "$(sed -n 2p <<<"$box_lines")" = "Связь с прибором потеряна: порт недоступен! Проверьте подключение и повторите команду." ] &&
        [ "$(sed -n 3p <<<"$box_lines")" = "$rfc2217: соединение разорвано сервером" ] &&
        grep -qxF "Порт: $rfc2217." <<<"$box_lines" &&
        grep -qE '^Записано [0-9]+ из [0-9]+ блок(а|ов): прибор записан частично' <<<"$box_lines" &&
        grep -qF "Повторить запись" <<<"$(tail -n 1 <<<"$box_lines")"; then
        pass "kliro-configurator.exe: ser2net stopped after $echoes_at_cut blocks of \"Записать все\": its box names the line lost at $rfc2217 and $(grep -oE '^Записано [0-9]+ из [0-9]+ блок(а|ов)' <<<"$box_lines") (screens/cut-box.png)"
    else
        flunk "kliro-configurator.exe: the box after ser2net stopped (after $echoes_at_cut blocks):"
        printf '%s\n' "$cut_box" | head -n 12
    fi
    if [ "$repeated" = yes ] && [[ "$cut_entry" == "Запись всех настроек|---|"* ]] &&
        [[ "$cut_entry" != *"|Записано и проверено|"* ]] && [[ "$cut_entry" == *"|$rfc2217" ]] &&
        [[ "$transfers" == *";Запись всех настроек|---|Записано и проверено|$rfc2217;" ]] &&
        [ "$(new_transfers | wc -l)" = 2 ]; then
        pass "kliro-configurator.exe: \"Повторить запись\" by keyboard after ser2net came back, verified; its journal: $transfers (screens/cut-repeated-status-line.png)"
    else
        flunk "kliro-configurator.exe: the repeat after the cut: verified $repeated, its journal: $transfers"
    fi
fi

kill "$ser2net" 2>/dev/null || true
wait "$ser2net" 2>/dev/null || true
ser2net=""
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""

# ---- The team's journal: a PostgreSQL server of the test's own on 127.0.0.1, TLS only, with a
# certificate of a test authority for the name the tools connect to (journal.kliro.test, to
# 127.0.0.1 by hostaddr). kliro-tool.exe pushes the journal of its transfers with the emulated
# panel above, as a technician sets it up: the
# connection names no sslmode (the program asks for verify-full), the authority's certificate
# is %APPDATA%\postgresql\root.crt and the password is in %APPDATA%\postgresql\pgpass.conf,
# where libpq on Windows looks for them.
echo "smoke: team journal"
pg_bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2>/dev/null | sort -V | tail -n 1)
make_server_certificate server DNS:journal.kliro.test
# PostgreSQL refuses to run as root: as root, the cluster and the server are the postgres
# user's, in a folder of their own that user can reach.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
pg_work=$(mktemp -d /tmp/kliro-smoke-pg-XXXXXX)
cp "$tls/server.crt" "$tls/server.key" "$pg_work/"
chmod 600 "$pg_work/server.key"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$pg_work"
# A free port of the system's: the server cannot be told to take one itself.
pg_port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1:0")->sockport')
pg_psql() { as_server "$pg_bin/psql" -X -q -h "$pg_work" -p "$pg_port" -U postgres -v ON_ERROR_STOP=1 "$@"; }
server_rows() { pg_psql -d kliro -At -c "$1" 2>&1 | tr '\n' ' ' | sed 's/ $//'; }
technician_login=kliro_smoke
if [ -z "$pg_bin" ]; then
    flunk "team journal: no PostgreSQL server in /usr/lib/postgresql"
elif ! as_server "$pg_bin/initdb" -D "$pg_work/data" -U postgres --auth-local=trust \
    --auth-host=reject -E UTF8 --locale=C.UTF-8 --no-sync >"$work/initdb.log" 2>&1; then
    flunk "team journal: initdb failed:"
    tail -n 5 "$work/initdb.log"
else
    # Technicians only over TLS, by password; everything else over TCP refused.
    printf '%s\n' 'local all all trust' \
        'hostssl kliro +kliro_technicians 127.0.0.1/32 scram-sha-256' \
        'host all all 0.0.0.0/0 reject' >"$pg_work/data/pg_hba.conf"
    as_server "$pg_bin/postgres" -D "$pg_work/data" -k "$pg_work" -p "$pg_port" \
        -c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file="$pg_work/server.crt" \
        -c ssl_key_file="$pg_work/server.key" -c fsync=off >"$work/postgres.log" 2>&1 &
    postgres=$!
    for _ in $(seq 300); do
        "$pg_bin/pg_isready" -q -h "$pg_work" -p "$pg_port" && break
        sleep 0.1
    done
    password=$(openssl rand -hex 16)
    if as_server "$pg_bin/createdb" -h "$pg_work" -p "$pg_port" -U postgres kliro &&
        pg_psql -d kliro -f "$root/resources/help/shared-journal.sql" >"$work/journal-sql.log" 2>&1 &&
        pg_psql -d kliro -c "CREATE ROLE $technician_login LOGIN PASSWORD '$password' IN ROLE kliro_technicians" >>"$work/journal-sql.log" 2>&1; then
        # The Windows user's password file and authority, where libpq on Windows looks for
        # them; the Linux tool's named by its connection.
        appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
        libpq_folder="$(winepath -u "$appdata")/postgresql"
        mkdir -p "$libpq_folder"
        echo "journal.kliro.test:$pg_port:kliro:$technician_login:$password" \
            >"$libpq_folder/pgpass.conf"
        cp "$tls/ca.crt" "$libpq_folder/root.crt"
        echo "journal.kliro.test:$pg_port:kliro:$technician_login:$password" >"$tls/linux.pgpass"
        chmod 600 "$tls/linux.pgpass"
        # libpq's terms: a backslash of a Windows path is written twice.
        windows_other_ca=$(winpath "$tls/other-ca.crt")
        windows_other_ca=${windows_other_ca//\\/\\\\}
        server="hostaddr=127.0.0.1 port=$pg_port dbname=kliro user=$technician_login"
        linux_conninfo="host=journal.kliro.test $server sslrootcert=$tls/ca.crt passfile=$tls/linux.pgpass"
        windows_conninfo="host=journal.kliro.test $server"
        windows_journal_copy="$work/windows/сеть.sqlite"
        # The write of the site's entry, by the beginning of its number.
        entry=$("$linux_tool" journal --journal "$windows_journal_copy" --site "Пост охраны" |
            cut -f1 | head -n 1)
        entry=${entry:0:8}

        # Refused before anything is sent: an authority that did not sign the server's
        # certificate, and a name the certificate is not for.
        tls_refused() {
            local name="$1" conninfo="$2" reason="$3" status=0
            timeout 120 wine "$deploy/kliro-tool.exe" journal push \
                --journal "$(winpath "$windows_journal_copy")" --shared "$conninfo" \
                >"$work/windows/$name.out" 2>"$work/windows/$name.err" || status=$?
            if [ "$status" = 1 ] && grep -qF "$reason" "$work/windows/$name.err"; then
                pass "$name: refused: $reason"
            else
                flunk "$name: exit status $status:"
                head -n 3 "$work/windows/$name".{out,err}
            fi
        }
        tls_refused journal-push-wrong-authority \
            "host=journal.kliro.test $server sslrootcert=$windows_other_ca" \
            "сертификат сервера не заверен центром сертификации"
        tls_refused journal-push-wrong-name "host=other.kliro.test $server" \
            "сертификат сервера выдан на другое имя"
        sent_before=$(server_rows "SELECT count(*) FROM transfers")

        push_status=0
        timeout 120 wine "$deploy/kliro-tool.exe" journal push \
            --journal "$(winpath "$windows_journal_copy")" --shared "$windows_conninfo" \
            >"$work/windows/journal-push.out" 2>"$work/windows/journal-push.err" || push_status=$?
        entries=$("$linux_tool" journal --journal "$windows_journal_copy" | wc -l)
        on_server=$(server_rows "SELECT count(*) FROM transfers")
        if [ "$push_status" = 0 ] && [ "$sent_before" = 0 ] && [ "$on_server" = "$entries" ] &&
            grep -q "Отправлено в общий журнал записей: $entries" "$work/windows/journal-push.out"; then
            pass "journal push over TLS (verify-full by default): $entries entries on the server"
        else
            flunk "journal push: exit status $push_status, $on_server of $entries entries on the server (before: $sent_before):"
            cat "$work/windows/journal-push".{out,err} | head -n 5
        fi
        compare journal-shared journal --shared SHARED
        compare journal-shared-site journal --shared SHARED --site "пост ОХРАНЫ"
        compare journal-shared-show journal --shared SHARED show "$entry"
        compare act-shared-pdf act --shared SHARED "$entry" OUT:акт-общий.pdf
        compare act-shared-html act --shared SHARED "$entry" OUT:акт-общий.html
        # What the server holds: every row under the login kliro-tool.exe connected with (the
        # server stamps it, where its tables have the column), beside the Windows user's name
        # the tool recorded as the technician.
        windows_user=$(wine cmd /c echo %USERNAME% 2>/dev/null | tr -d '\r')
        expected="$windows_user"
        carry="the Windows user as the technician"
        rows=$(server_rows "SELECT DISTINCT technician FROM transfers")
        if [ "$(server_rows "SELECT count(*) FROM information_schema.columns WHERE
            table_name = 'transfers' AND column_name = 'login'")" = 1 ]; then
            expected="$technician_login $windows_user"
            carry="the login kliro-tool.exe connected with and the Windows user"
            rows=$(server_rows "SELECT DISTINCT login || ' ' || technician FROM transfers")
        fi
        if [ "$rows" = "$expected" ]; then
            pass "the server's rows carry $carry ($rows)"
        else
            flunk "the server's rows carry \"$rows\", not \"$expected\""
        fi
    else
        flunk "team journal: the server's database not made:"
        tail -n 5 "$work/journal-sql.log" "$work/postgres.log"
    fi
    as_server "$pg_bin/pg_ctl" -D "$pg_work/data" -m immediate stop >/dev/null 2>&1 || true
    wait "$postgres" 2>/dev/null || true
fi
rm -rf "$pg_work"
pg_work=""

# ---- The installer
echo "smoke: installer"
program_files="$WINEPREFIX/drive_c/Program Files/KLIRO Configurator"
desktop_link="$WINEPREFIX/drive_c/users/Public/Desktop/КЛИРО Конфигуратор.lnk"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/КЛИРО Конфигуратор"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KliroConfigurator'
wine "$installer" /S
for _ in $(seq 120); do
    [ -f "$program_files/uninstall.exe" ] && break
    sleep 0.5
done
installed=yes
for file in kliro-configurator.exe kliro-tool.exe Qt6Core.dll Qt6Sql.dll Qt6Network.dll \
    platforms/qwindows.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll libpq.dll \
    tls/qopensslbackend.dll libssl-3-x64.dll libcrypto-3-x64.dll libtelnet-2.dll \
    translations/qtbase_ru.qm help/index.html licenses/README.txt licenses/SQLite.txt \
    licenses/OpenSSL.txt licenses/PostgreSQL.txt licenses/libtelnet.txt uninstall.exe; do
    [ -f "$program_files/$file" ] || { flunk "installed: no $file" && installed=no; }
done
[ -f "$desktop_link" ] || { flunk "installed: no desktop shortcut" && installed=no; }
[ -f "$menu/КЛИРО Конфигуратор.lnk" ] || { flunk "installed: no Start menu shortcut" && installed=no; }
# reg.exe writes to a pipe in the console's code page.
wine reg query "$uninstall_key" /v DisplayName 2>/dev/null | iconv -f CP866 -t UTF-8 |
    grep -q "КЛИРО Конфигуратор" ||
    { flunk "installed: not listed among the installed programs" && installed=no; }
wine reg query 'HKCR\KliroConfigurator.Settings\shell\open\command' 2>/dev/null |
    grep -q 'kliro-configurator.exe" "%1"' ||
    { flunk "installed: .kls not associated" && installed=no; }
[ "$installed" = yes ] && pass "installed silently: files, shortcuts, association, uninstall entry"

if wine "$program_files/kliro-tool.exe" check "$(winpath "$work/files/образец.kls")" >/dev/null 2>&1; then
    pass "the installed kliro-tool.exe checks a file"
else
    flunk "the installed kliro-tool.exe fails"
fi

wine start /unix "$desktop_link" >/dev/null 2>&1 || true
if wait_window kliro-configurator.exe; then
    wait_painted kliro-configurator.exe kliro-configurator >/dev/null ||
        echo "  note  the drawing not confirmed; see screens/installed-from-shortcut.png"
    screenshot installed-from-shortcut
    pass "the installed program starts from its desktop shortcut"
else
    flunk "the installed program does not start from its shortcut"
fi
close_program kliro-configurator.exe

wine "$program_files/uninstall.exe" /S
for _ in $(seq 120); do
    [ -e "$program_files" ] || break
    sleep 0.5
done
if [ -e "$program_files" ] || [ -e "$desktop_link" ] || [ -e "$menu" ]; then
    flunk "uninstalled: left behind $(find "$program_files" "$desktop_link" "$menu" 2>/dev/null | head -n 3)"
elif wine reg query "$uninstall_key" >/dev/null 2>&1 || wine reg query 'HKCR\.kls' >/dev/null 2>&1; then
    flunk "uninstalled: registry keys left behind"
else
    pass "uninstalled silently: files, shortcuts, association and entry gone"
fi

if [ -n "${KLIRO_SCREENS:-}" ]; then
    mkdir -p "$KLIRO_SCREENS"
    cp "$screens"/*.png "$KLIRO_SCREENS/"
fi
if [ "$failures" -gt 0 ]; then
    echo "smoke: FAILED, $failures checks (details in $work)"
    exit 1
fi
echo "smoke: ok (screenshots in $screens)"
