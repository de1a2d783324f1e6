#!/bin/sh
# Installs the Debian 12 packages the build needs (as root, or through sudo).
# Usage: tools/deps.sh [extra packages...]
set -e
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
PKGS="build-essential cmake ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
 libsdl2-image-dev libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev
 libavcodec-dev libavformat-dev libswscale-dev libavutil-dev"
missing=
for p in $PKGS "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
