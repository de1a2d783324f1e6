#!/bin/sh
# Builds the browser version of the game into build-web/ and serves it on
# http://localhost:8000 (PORT=N for another port).
# Usage: tools/web.sh [--no-serve]
#
# Everything comes from Debian: the emscripten package, and SDL2, SDL2_ttf (with FreeType),
# SDL2_mixer and SDL2_image built from Debian's source packages. Those builds are kept in
# build-web/.build/deps, so a second run only rebuilds the game.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
serve=1
for a in "$@"; do
    case "$a" in
        --no-serve) serve= ;;
        *) echo "usage: tools/web.sh [--no-serve]" >&2; exit 2 ;;
    esac
done

out="$root/build-web"
work="$out/.build"
deps="$work/deps"
prefix="$deps/prefix"
jobs=$(nproc 2>/dev/null || echo 4)
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

# --- packages -------------------------------------------------------------------------------
PKGS="emscripten node-acorn cmake ninja-build python3 fonts-dejavu-core nlohmann-json3-dev
 dpkg-dev xz-utils gzip"
missing=
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
export NODE_PATH=/usr/share/nodejs

# --- the libraries, from Debian's source packages -------------------------------------------
# Source packages need a deb-src line for the archive the machine already uses.
src_list=/etc/apt/sources.list.d/ringmerge-web-src.sources
need_src() {
    if apt-get source --print-uris -qq libsdl2 2>/dev/null | grep -q "orig"; then return; fi
    if [ ! -f "$src_list" ]; then
        uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
        [ -n "$uri" ] || uri=http://deb.debian.org/debian
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$uri" | $SUDO tee "$src_list" >/dev/null
    fi
    $SUDO apt-get update -q
}

# fetch PACKAGE: the upstream tree of Debian's source package, unpacked under $deps/src.
fetch() {
    mkdir -p "$deps/src"
    if ! ls -d "$deps/src/$1"_*.orig.tar.* >/dev/null 2>&1; then
        need_src
        (cd "$deps/src" && apt-get source --download-only -q "$1" >&2)
    fi
    tarball=$(ls "$deps/src/$1"_*.orig.tar.* | grep -v '\.asc$' | grep -v -- '-ft2' | head -1)
    dir=$(tar tf "$tarball" | head -1 | cut -d/ -f1)
    [ -d "$deps/src/$dir" ] || tar xf "$tarball" -C "$deps/src"
    echo "$deps/src/$dir"
}

# lib NAME PACKAGE CMAKE-OPTIONS...: configured, built and installed into $prefix once.
lib() {
    name=$1 pkg=$2
    shift 2
    if [ -f "$deps/$name.done" ]; then return; fi
    echo "web: building $name from Debian's $pkg" >&2
    src=$(fetch "$pkg")
    rm -rf "$deps/build-$name"
    emcmake cmake -S "$src" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/$name.log" 2>&1 ||
        { tail -30 "$deps/$name.log" >&2; exit 1; }
    cmake --build "$deps/build-$name" -j "$jobs" >>"$deps/$name.log" 2>&1 &&
        cmake --install "$deps/build-$name" >>"$deps/$name.log" 2>&1 ||
        { tail -30 "$deps/$name.log" >&2; exit 1; }
    touch "$deps/$name.done"
}

lib sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
lib freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
lib sdl2_ttf libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
lib sdl2_mixer libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON
lib sdl2_image libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF

# --- the game --------------------------------------------------------------------------------
if [ ! -f "$work/game/build.ninja" ]; then
    emcmake cmake -S . -B "$work/game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" \
        -DRINGMERGE_TESTS=OFF -DRINGMERGE_WEB_DEPS="$prefix" -DRINGMERGE_WEB_OUT="$out"
fi
cmake --build "$work/game" -j "$jobs" --target web_page

if [ -n "$serve" ]; then
    port=${PORT:-8000}
    echo "web: serving build-web on http://localhost:$port (Ctrl+C stops)"
    exec python3 "$root/tools/web-serve.py" "$out" "$port"
fi
