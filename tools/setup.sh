#!/usr/bin/env bash
# Installs the Debian packages that Quenlo uses. Safe to run again: it installs only what is missing. Needs
# root (or sudo) when something is missing.
#
#   bash tools/setup.sh         what the build, the application and every test use
#   bash tools/setup.sh --app   what building and running the application needs, nothing only tests use
set -euo pipefail

# Building and running the application and its bundles.
app_packages=(
    cmake ninja-build g++ pkg-config binutils
    libraw-dev zlib1g-dev
    qt6-base-dev qt6-image-formats-plugins fonts-dejavu-core
    pkexec xdg-utils
)

# Only the tests and the benchmarks: test framework, image and volume makers, sample-file generators, the
# cross compiler for a PE sample, a real window under Xvfb.
test_packages=(
    libgtest-dev libgmock-dev
    dosfstools mtools hfsutils
    python3 imagemagick zip gzip gcab sox fdisk
    ghostscript qpdf lame python3-pil gcc-mingw-w64-x86-64-win32 libimage-exiftool-perl ffmpeg
    xvfb xauth xdotool
)

packages=("${app_packages[@]}")
case "${1:-}" in
--app) ;;
"") packages+=("${test_packages[@]}") ;;
*)
    echo "usage: $0 [--app]" >&2
    exit 2
    ;;
esac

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
