#!/usr/bin/env bash
# Installs the Debian packages Orvanto needs to build, run and test, when any
# of them is missing. Runs apt-get as root (through sudo when not root).
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-translations-l10n
    libcurl4-openssl-dev libgtest-dev libxcb1-dev
    libavformat-dev libavcodec-dev libavutil-dev
    ffmpeg mplayer
    xvfb xauth x11-utils
    fonts-wine fonts-dejavu-core
    desktop-file-utils appstream dbus-daemon dbus-x11 man-db strace
    at-spi2-core python3-pyatspi
)
# --with-fuzz: clang and its fuzzing and sanitizer runtimes (tools/fuzz.sh).
# --with-bench: Debian's winff, the start-up and memory figures' other program.
# --with-package: what building and checking the Debian package takes
# (tools/package.sh).
# --list: print the packages, one a line, and install nothing.
list=false
for option in "$@"; do
    case "$option" in
    --list) list=true ;;
    --with-fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --with-bench) packages+=(winff) ;;
    --with-package) packages+=(dpkg-dev file lintian) ;;
    *)
        echo "deps.sh: unknown option $option" >&2
        exit 2
        ;;
    esac
done

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Wait for another package manager that holds apt's locks instead of failing
# at once; the option covers the lists' lock of "update" as well.
wait_lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait_lock[@]}" update
"${as_root[@]}" apt-get "${wait_lock[@]}" install -y --no-install-recommends "${missing[@]}"
