#!/usr/bin/env bash
# Installs a build into a staging folder, as the Debian package does, and
# checks the file list, the links, the icons and the validators' verdicts on
# the desktop entry and the AppStream file.
#   check-install-tree.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$(cd "$2" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
cd "$stage"

# The file list: kind, path and, for links, their target.
actual=$(find . -mindepth 1 \( -type l -printf '%y %P -> %l\n' \) -o \
    \( -type f -printf '%y %P\n' \) | LC_ALL=C sort)
metainfo=$(cd usr/share/metainfo && ls)
expected=$(LC_ALL=C sort <<EOT
l usr/bin/orvanto -> ../lib/orvanto/orvanto
f usr/lib/orvanto/orvanto
f usr/lib/orvanto/orvanto-probe
l usr/lib/orvanto/ffmpeg -> ../../bin/ffmpeg
l usr/lib/orvanto/ffprobe -> ../../bin/ffprobe
l usr/lib/orvanto/mplayer -> ../../bin/mplayer
f usr/share/applications/orvanto.desktop
f usr/share/icons/hicolor/48x48/apps/orvanto.png
f usr/share/icons/hicolor/128x128/apps/orvanto.png
f usr/share/icons/hicolor/256x256/apps/orvanto.png
f usr/share/icons/hicolor/scalable/apps/orvanto.svg
f usr/share/metainfo/$metainfo
f usr/share/doc/orvanto/copyright
f usr/share/doc/orvanto/changelog.gz
f usr/share/man/man1/orvanto.1.gz
EOT
)
[ "$actual" = "$expected" ] || fail "file list differs:
$(diff <(echo "$expected") <(echo "$actual") || true)"
case "$metainfo" in *.metainfo.xml) ;; *) fail "metainfo file named $metainfo" ;; esac

# The links, resolved as they are once installed under /.
[ "$(readlink -m /usr/lib/orvanto/../../bin/ffmpeg)" = /usr/bin/ffmpeg ] || fail "ffmpeg link"
file -L usr/lib/orvanto/orvanto | grep -q ELF || fail "the executable is no ELF file"
[ -x usr/lib/orvanto/orvanto ] || fail "the executable is not executable"
[ -x usr/lib/orvanto/orvanto-probe ] || fail "the probe is not executable"

for size in 48 128 256; do
    file usr/share/icons/hicolor/${size}x${size}/apps/orvanto.png |
        grep -q "PNG image data, $size x $size" || fail "icon of $size pixels"
done

# The validators say nothing at all: no error, warning or note.
out=$(desktop-file-validate usr/share/applications/orvanto.desktop 2>&1) ||
    fail "desktop-file-validate failed: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --no-color usr/share/metainfo/"$metainfo" 2>&1) ||
    fail "appstreamcli validate failed: $out"
echo "$out" | grep -E '^[EWI]:' && fail "appstreamcli validate reported the lines above"

desktop=usr/share/applications/orvanto.desktop
grep -qx 'Exec=orvanto %F' $desktop || fail "Exec line"
grep -qx 'Icon=orvanto' $desktop || fail "Icon line"
grep -q '^Categories=.*\bVideo;' $desktop || fail "not in the video category"
# Launch feedback, and the window the launch brings (the class the toolkit
# gives it: the executable's name). The single main window is told in the
# key GNOME Shell reads (it offers no "New Window" then): the format's own
# SingleMainWindow is unknown to Debian 12's desktop-file-validate, which
# takes only X- keys beyond the format it knows.
for line in StartupNotify=true StartupWMClass=orvanto X-GNOME-SingleWindow=true; do
    grep -qx "$line" $desktop || fail "no $line"
done

# The manual page: compressed without a time stamp, and it renders without a
# complaint.
man=usr/share/man/man1/orvanto.1.gz
if [ -f $man ]; then
    gzip -l $man >/dev/null || fail "manual page not gzip"
    [ "$(od -An -tx1 -j4 -N4 $man | tr -d ' ')" = 00000000 ] || fail "manual page time stamp"
    errors=$(mktemp)
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l $man 2>"$errors") || fail "man -l failed"
    [ -s "$errors" ] && fail "man -l: $(cat "$errors")"
    rm -f "$errors"
    for heading in NAME SYNOPSIS KEYBOARD FILES HAND-OVER ENVIRONMENT; do
        echo "$text" | grep -q "^$heading" || fail "manual page has no $heading"
    done
    for file in konverter.ini konverter.lista '.nameTo.orvanto-XXXXXX.ext'; do
        echo "$text" | grep -qF "$file" || fail "manual page does not name $file"
    done
    for key in Ctrl+O Ctrl+P Ctrl+Q Shift+F10 Escape; do
        echo "$text" | grep -qF "$key" || fail "manual page does not name the key $key"
    done
fi

# MimeType names every type of the import's extensions that the system's MIME
# database knows, and beyond them only video and audio types it knows.
globs=/usr/share/mime/globs2
if [ -r "$globs" ]; then
    extensions=$(sed -n '/ImportExtensions()/,/};/p' "$source/videolist/ImportFilter.cpp" |
        grep -o '"[a-z0-9]*"' | tr -d '"')
    [ "$(echo "$extensions" | wc -l)" -eq 20 ] || fail "read $(echo "$extensions" | wc -l) extensions"
    wanted=$(for e in $extensions; do
        grep -i ":\*\.$e$" "$globs" | cut -d: -f2 || true # some have no type
    done | LC_ALL=C sort -u)
    listed=$(grep '^MimeType=' $desktop | cut -d= -f2 | tr ';' '\n' | sed '/^$/d' | LC_ALL=C sort -u)
    missing=$(LC_ALL=C comm -23 <(echo "$wanted") <(echo "$listed"))
    [ -z "$missing" ] || fail "MimeType lacks the extensions' types: $missing"
    for type in $(LC_ALL=C comm -13 <(echo "$wanted") <(echo "$listed")); do
        case "$type" in video/* | audio/*) ;; *) fail "MimeType names $type" ;; esac
        grep -qx "$type" /usr/share/mime/types || fail "MimeType names $type, unknown here"
    done
fi

[ $failures -eq 0 ] || exit 1
echo "install tree as expected"
