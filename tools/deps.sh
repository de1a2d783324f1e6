#!/bin/sh
# Installs the Debian 12 packages the build needs (as root, or through sudo), only those
# missing. --only installs just the packages named, for scripts with needs of their own.
# Usage: tools/deps.sh [extra packages...]
#        tools/deps.sh --only PACKAGE...
set -e
PKGS="build-essential cmake ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
 libsdl2-image-dev libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev libcurl4-openssl-dev
 libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
case "$1" in
    -h | --help)
        echo "usage: tools/deps.sh [extra packages...]"
        echo "       tools/deps.sh --only PACKAGE..."
        exit 0 ;;
    --only) PKGS= && shift ;;
esac
missing=
for p in $PKGS "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "deps: these packages are missing and installing them needs root (there is no sudo):" >&2
        echo " $missing" >&2
        echo "As root, run:" >&2
        echo "  apt-get update && apt-get install --no-install-recommends$missing" >&2
        echo "then run this command again." >&2
        exit 1
    fi
    SUDO=sudo
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
