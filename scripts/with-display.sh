#!/usr/bin/env bash
# Runs a command on a private X server: Xvfb on a free display number, a cookie of its own, the
# openbox window manager, and per-run XDG_CONFIG_HOME and XDG_RUNTIME_DIR. Qt uses its xcb
# platform there. The server and the window manager end with the command; its status is kept.
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: scripts/with-display.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
for tool in Xvfb xauth openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-display.sh: $tool is missing; run scripts/install-deps.sh" >&2
        exit 1
    fi
done

run=$(mktemp -d "${TMPDIR:-/tmp}/meshwright-x.XXXXXX")
xvfb_pid=""
wm_pid=""
finish() {
    stop_display
    rm -rf "$run"
}
trap finish EXIT

# Starts Xvfb and the window manager; false (with the logs on standard error) when either does
# not come up in time.
start_display() {
    local cookie
    cookie=$(mcookie)
    rm -f "$run/server-auth" "$run/Xauthority" "$run/display"
    touch "$run/server-auth" "$run/Xauthority"
    xauth -q -f "$run/server-auth" add :0 . "$cookie"
    Xvfb -displayfd 3 -auth "$run/server-auth" -nolisten tcp -screen 0 1280x1024x24 \
        3>"$run/display" 2>"$run/xvfb.log" &
    xvfb_pid=$!
    # Xvfb writes its display number once it accepts connections.
    for _ in $(seq 100); do
        [ -s "$run/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$run/display" ]; then
        echo "with-display.sh: Xvfb gave no display number within 10 s:" >&2
        cat "$run/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$run/display")"
    export XAUTHORITY="$run/Xauthority"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
    if ! xprop -root >/dev/null 2>&1; then
        echo "with-display.sh: $DISPLAY does not answer" >&2
        return 1
    fi
    openbox --sm-disable >"$run/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "with-display.sh: the window manager did not start within 10 s:" >&2
    cat "$run/openbox.log" >&2
    return 1
}

stop_display() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    wm_pid=""
    xvfb_pid=""
}

export XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Many servers starting at once can race for a display: try again on a fresh one.
started=""
for attempt in 1 2 3; do
    if start_display; then
        started=yes
        break
    fi
    stop_display
    echo "with-display.sh: starting the X server again (attempt $((attempt + 1)))" >&2
done
if [ -z "$started" ]; then
    echo "with-display.sh: no X server could be started" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
