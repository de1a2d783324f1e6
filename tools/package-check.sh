#!/bin/sh
# Builds the Debian package, runs lintian on it (no error or warning may be left), unpacks it
# into a temporary folder, validates its desktop entry and metainfo, checks its icons, manual
# page and dependencies, and runs the unpacked game headless. Also installs the build with
# cmake --install and checks that tree the same way.
# Usage: tools/package-check.sh [build folder]
set -e
case "$1" in
    -h | --help) echo "usage: tools/package-check.sh [build folder]    (default build-package)"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
build=${1:-build-package}
tools/deps.sh desktop-file-utils appstream dpkg-dev file lintian
id=com.example.ringmerge

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF >/dev/null
cmake --build "$build" ${JOBS:+-j "$JOBS"}
rm -f "$build"/ringmerge_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ringmerge_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package-check: $*" >&2
    exit 1
}

# The tree under a prefix: the game, its data, the desktop files, icons and manual page.
check_tree() {
    root=$1
    for f in games/ringmerge share/ringmerge/constants.json share/ringmerge/ads.json \
        share/ringmerge/brindlewick.mp4 share/applications/$id.desktop \
        share/metainfo/$id.metainfo.xml share/man/man6/ringmerge.6.gz \
        share/doc/ringmerge/copyright share/doc/ringmerge/changelog.gz; do
        [ -f "$root/$f" ] || fail "$f is missing from $root"
    done
    for n in 48 64 128 256 512; do
        png=$root/share/icons/hicolor/${n}x$n/apps/$id.png
        file "$png" | grep -q "PNG image data, $n x $n" || fail "no $n px icon: $(file "$png")"
    done
    desktop-file-validate "$root/share/applications/$id.desktop"
    appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null ||
        appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"
    gzip -t "$root/share/man/man6/ringmerge.6.gz"
    man=$(zcat "$root/share/man/man6/ringmerge.6.gz")
    echo "$man" | grep -qF 'keep\-rounds' || fail "the manual page lacks the options"
    # The data folder of this very tree (where the game will look), the player's files, and
    # the keyboard and gamepad controls.
    echo "$man" | grep -qxF ".I $2/share/ringmerge/" ||
        fail "the manual page names another data folder: $(echo "$man" | grep 'share/ringmerge')"
    for w in preferences.json round.json settings.dat "focus ring" gamepad Tab; do
        echo "$man" | grep -qF "$w" || fail "the manual page does not mention $w"
    done
    # Headless for a few hundred frames, its data found from its own place: no variable.
    env -u RINGMERGE_DATA "$root/games/ringmerge" --headless --frames 400 \
        --data-dir "$work/home-$(basename "$root")" --log "$work/log" 2>/dev/null ||
        fail "the game in $root did not run"
    grep -q "^Game data from '$root/share/ringmerge'" "$work/log" ||
        fail "the game in $root took its data from elsewhere: $(grep 'Game data' "$work/log")"
    rm -f "$work/log"
    # Its modules, complete; the network one found from the game's own place, as a postback
    # (to a port nobody serves) needs it and its absence is logged.
    for m in ringmerge_media.so ringmerge_net.so; do
        [ -f "$root/lib/ringmerge/$m" ] || fail "lib/ringmerge/$m is missing from $root"
        ! ldd "$root/lib/ringmerge/$m" | grep "not found" || fail "$m lacks libraries"
    done
    readelf -d "$root/games/ringmerge" | grep -q 'NEEDED.*libcurl' &&
        fail "the program itself links libcurl, which only the network module should"
    sed -i 's|"POSTBACK_URL": *"[^"]*"|"POSTBACK_URL": "http://127.0.0.1:9/"|' \
        "$root/share/ringmerge/constants.json"
    env -u RINGMERGE_DATA "$root/games/ringmerge" --headless --frames 400 \
        --data-dir "$work/net-$(basename "$root")" --log "$work/log" 2>/dev/null ||
        fail "the game in $root did not run with a postback address"
    grep -q "^didReceiveConversionData" "$work/log" || fail "no postback was tried"
    ! grep "module" "$work/log" || fail "the game in $root did not find its network module"
    rm -f "$work/log"
}

# Errors and warnings; overrides, if any, live in the package and say why.
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || {
    cat "$work/lintian" >&2
    fail "lintian finds faults in $(basename "$deb")"
}

dpkg-deb -x "$deb" "$work/deb"
check_tree "$work/deb/usr" /usr
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-ttf libsdl2-mixer libsdl2-image libfontconfig1 libcurl \
    libavformat libavcodec libswscale fonts-dejavu-core hicolor-icon-theme; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "not in the games section"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "$work/prefix"
echo "package-check: $(basename "$deb") lintian clean; it and cmake --install: files, desktop" \
    "entry, metainfo, icons, manual page and dependencies good; the game ran from both"
