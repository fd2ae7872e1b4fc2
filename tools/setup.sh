#!/usr/bin/env bash
# Installs every Debian package that the build and the tests use. Safe to run again: it installs only what
# is missing. Needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config binutils
    libgtest-dev libgmock-dev
    libraw-dev zlib1g-dev
    dosfstools mtools hfsutils
    python3 imagemagick zip gzip gcab sox fdisk
    ghostscript qpdf lame python3-pil gcc-mingw-w64-x86-64-win32 libimage-exiftool-perl ffmpeg
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
