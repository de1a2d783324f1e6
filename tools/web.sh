#!/bin/sh
# Builds the browser version of the game into build-web/ and serves it on
# http://localhost:8000 (PORT=N for another port).
# Usage: tools/web.sh [--no-serve]
#        tools/web.sh --fetch-sources DIR [SOURCE-PACKAGE...]
#
# Everything comes from Debian: the emscripten package, and SDL2, SDL2_ttf (with FreeType),
# SDL2_mixer and SDL2_image built from Debian's source packages. Those libraries are kept in
# ${XDG_CACHE_HOME:-~/.cache}/ringmerge/web-libs, one folder per set of source versions and
# toolchain, so a second run or another clone only builds the game. --fetch-sources only
# downloads and unpacks the libraries' sources (all, or the ones named) into DIR and prints
# each unpacked tree, building nothing.
set -e
usage() {
    echo "usage: tools/web.sh [--no-serve]"
    echo "       tools/web.sh --fetch-sources DIR [SOURCE-PACKAGE...]"
}
cd "$(dirname "$0")/.."
root=$(pwd)
serve=1
fetch_to=
case "$1" in
    -h | --help) usage; exit 0 ;;
    --fetch-sources)
        [ -n "$2" ] || { usage >&2; exit 2; }
        fetch_to=$(mkdir -p "$2" && cd "$2" && pwd)
        shift 2 ;;
    *)
        for a in "$@"; do
            case "$a" in
                --no-serve) serve= ;;
                *) usage >&2; exit 2 ;;
            esac
        done ;;
esac

out="$root/build-web"
work="$out/.build"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

# Runs a command as root: directly, through sudo, or says what to do instead.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo ${APT_CONFIG:+env APT_CONFIG="$APT_CONFIG"} "$@"
    else
        echo "web: this step needs root and there is no sudo: as root, run" >&2
        echo "  $*" >&2
        echo "and then tools/web.sh again." >&2
        exit 1
    fi
}

# --- packages -------------------------------------------------------------------------------
tools/deps.sh --only emscripten node-acorn cmake ninja-build python3 fonts-dejavu-core \
    nlohmann-json3-dev dpkg-dev xz-utils gzip util-linux
export NODE_PATH=/usr/share/nodejs

# --- the libraries, from Debian's source packages -------------------------------------------
# name, source package, CMake options.
LIBS="sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
sdl2_ttf libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
sdl2_mixer libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON
sdl2_image libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF"

# Source packages need a deb-src entry for the archive the machine already uses; it goes
# where this machine's apt configuration (APT_CONFIG too) keeps its lists of sources.
need_src() {
    if apt-get source --print-uris -qq libsdl2 2>/dev/null | grep -q "orig"; then return; fi
    eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
    parts=${parts:-/etc/apt/sources.list.d/}
    src_list=${parts%/}/ringmerge-web-src.sources
    uri=$(sed -n 's/^URIs: *//p' "${parts%/}/debian.sources" 2>/dev/null | head -1)
    [ -n "$uri" ] || uri=http://deb.debian.org/debian
    echo "web: writing $src_list for Debian's source packages" >&2
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" | as_root tee "$src_list" >/dev/null
    # Its chatter goes to the terminal: this runs inside captures of fetch's one line.
    as_root apt-get update -q >&2
}

# fetch PACKAGE DIR: the upstream tree of Debian's source package, unpacked under DIR; prints
# that tree's path and nothing else.
fetch() {
    mkdir -p "$2"
    if ! ls -d "$2/$1"_*.orig.tar.* >/dev/null 2>&1; then
        need_src
        (cd "$2" && apt-get source --download-only -q "$1" >&2)
    fi
    tarball=$(ls "$2/$1"_*.orig.tar.* | grep -v '\.asc$' | grep -v -- '-ft2' | head -1)
    dir=$(tar tf "$tarball" | head -1 | cut -d/ -f1)
    [ -d "$2/$dir" ] || tar xf "$tarball" -C "$2"
    echo "$2/$dir"
}

if [ -n "$fetch_to" ]; then
    pkgs=$*
    [ -n "$pkgs" ] || pkgs=$(echo "$LIBS" | cut -d' ' -f2)
    for p in $pkgs; do fetch "$p" "$fetch_to"; done
    exit 0
fi

# The cache's key: the source packages' versions, the toolchain's and the options above.
need_src
key=$({
    for p in $(echo "$LIBS" | cut -d' ' -f2); do
        apt-get source --print-uris -qq "$p" | awk '$2 ~ /\.dsc$/ {print $2}'
    done
    dpkg-query -W -f='${Package} ${Version}\n' emscripten cmake
    emcc --version | head -1
    echo "$LIBS"
} | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/ringmerge/web-libs
prefix="$cache/$key"
mkdir -p "$cache"

# lib NAME PACKAGE CMAKE-OPTIONS...: configured, built and installed into $tmp/prefix.
lib() {
    name=$1 pkg=$2
    shift 2
    echo "web: building $name from Debian's $pkg" >&2
    src=$(fetch "$pkg" "$work/deps-src")
    log="$tmp/$name.log"
    emcmake cmake -S "$src" -B "$tmp/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$tmp/prefix" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
        -DCMAKE_FIND_ROOT_PATH="$tmp/prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$log" 2>&1 ||
        { tail -30 "$log" >&2; exit 1; }
    cmake --build "$tmp/build-$name" -j "$jobs" >>"$log" 2>&1 &&
        cmake --install "$tmp/build-$name" >>"$log" 2>&1 ||
        { tail -30 "$log" >&2; exit 1; }
}

# One build at a time per cache (two clones may start together); a folder appears only
# complete, so a run stopped halfway leaves nothing that looks usable.
exec 9>"$cache/.lock"
flock 9
if [ ! -d "$prefix" ]; then
    tmp="$cache/.new-$key-$$"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    while read -r name pkg opts; do
        # shellcheck disable=SC2086  # the options are words
        lib "$name" "$pkg" $opts
    done <<LIST
$LIBS
LIST
    mv "$tmp/prefix" "$prefix"
    rm -rf "$tmp"
else
    echo "web: libraries from $prefix" >&2
fi
touch "$prefix"
rm -rf "$work/deps"  # where earlier versions of this script kept them
# Sets no other toolchain has used for a month go.
find "$cache" -mindepth 1 -maxdepth 1 -name '[0-9a-f]*' -mtime +30 ! -name "$key" \
    -exec rm -rf {} + 2>/dev/null || true
exec 9>&-

# --- the game --------------------------------------------------------------------------------
if [ ! -f "$work/game/build.ninja" ] ||
    ! grep -qxF "RINGMERGE_WEB_DEPS:PATH=$prefix" "$work/game/CMakeCache.txt"; then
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
