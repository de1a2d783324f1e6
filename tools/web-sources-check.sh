#!/bin/sh
# Runs tools/web.sh's source download as on a machine that has no deb-src entry yet: apt
# works from a scratch copy of this machine's configuration with every deb-src entry left
# out (and its lists of sources), so the script must add the entry, update and fetch in one
# run. Checks that what it prints is the unpacked source tree and nothing else.
# Usage: tools/web-sources-check.sh [SOURCE-PACKAGE]    (default libsdl2)
set -e
case "$1" in
    -h | --help) echo "usage: tools/web-sources-check.sh [SOURCE-PACKAGE]"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
pkg=${1:-libsdl2}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "web-sources-check: $*" >&2
    exit 1
}

eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d \
    lists Dir::State::lists/d)"
mkdir -p "$scratch/sources.list.d" "$scratch/lists/partial" "$scratch/cache/archives/partial"
# The binary entries only: a deb822 file loses its deb-src stanzas, a one-line list its lines.
for f in "$parts"*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { if (keep) printf "%s\n", para; para = ""; keep = 0 }
         /^[[:space:]]*$/ { flush(); next }
         /^Types:/ { sub(/[[:space:]]deb-src/, ""); keep = $0 ~ /[[:space:]]deb([[:space:]]|$)/ }
         { para = para $0 "\n" }
         END { flush() }' "$f" >"$scratch/part"
    [ ! -s "$scratch/part" ] || mv "$scratch/part" "$scratch/sources.list.d/$(basename "$f")"
done
for f in "$list" "$parts"*.list; do
    [ -f "$f" ] || continue
    grep -v '^[[:space:]]*deb-src' "$f" >"$scratch/part" || true
    [ ! -s "$scratch/part" ] || mv "$scratch/part" "$scratch/sources.list.d/$(basename "$f" .list).list"
done
# The binary package lists as they are, so the update only fetches what is new.
for f in "$lists"*; do
    case "$f" in *_Sources* | */lock | */partial) continue ;; esac
    [ -f "$f" ] && cp -p "$f" "$scratch/lists/"
done
cat >"$scratch/apt.conf" <<CONF
Dir::Etc::sourcelist "$scratch/none.list";
Dir::Etc::sourceparts "$scratch/sources.list.d";
Dir::State::lists "$scratch/lists";
Dir::Cache "$scratch/cache";
CONF
export APT_CONFIG="$scratch/apt.conf"
if apt-get source --print-uris -qq "$pkg" 2>/dev/null | grep -q orig; then
    fail "the scratch configuration still finds $pkg's source"
fi

out=$(tools/web.sh --fetch-sources "$scratch/src" "$pkg" 2>"$scratch/err") ||
    { cat "$scratch/err" >&2; fail "tools/web.sh --fetch-sources failed"; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [ -d "$out" ] && [ -f "$out/CMakeLists.txt" ] ||
    { cat "$scratch/err" >&2; fail "it printed more than the source tree: $(printf '%s' "$out" | head -c 300)"; }
ls "$scratch/sources.list.d/ringmerge-web-src.sources" >/dev/null ||
    fail "the deb-src entry was not added to the scratch configuration"
echo "web-sources-check: without a deb-src entry, one run added it and unpacked $(basename "$out")"
