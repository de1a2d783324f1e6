# Sourced by the scripts that need a display: start_xvfb DIR NAME starts Xvfb on a free display
# (its number in DIR/display, its log in DIR/xvfb.log), sets $xvfb to its pid and exports
# DISPLAY; if it does not come up, NAME says so with the log and the script exits 1.
start_xvfb() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb=$!
    waited=0
    while [ ! -s "$1/display" ]; do
        if [ $waited -ge 100 ] || ! kill -0 $xvfb 2>/dev/null; then
            echo "$2: Xvfb did not start:" >&2
            cat "$1/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=:$(head -n 1 "$1/display")
    export DISPLAY
}
