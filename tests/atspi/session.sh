#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a desktop session of its own, the way a screen
# reader meets the program: an X server (Xvfb), a D-Bus session bus and the
# accessibility bus that at-spi-bus-launcher starts on it. Nothing of it is
# shared with the caller's session: the buses have their own addresses under
# a scratch runtime folder, which goes with the session.
#
#   tests/atspi/session.sh COMMAND [ARG...]
#
# TABULO_TEST_DISPLAY picks the display (":141"); by default Xvfb takes a
# free one. Prints DISPLAY and the buses on stderr with
# TABULO_SESSION_VERBOSE=1. Exits with the command's status.
set -euo pipefail

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tabulo-session.XXXXXX")
chmod 700 "$runtime"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        # Each helper leads a process group of its own (setsid), so its
        # children (the accessibility bus and its registry) go with it.
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { [[ -z ${TABULO_SESSION_VERBOSE:-} ]] || echo "session: $*" >&2; }

start_xvfb() {
    local display=$1
    setsid Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset \
        >"$runtime/xvfb.log" 2>&1 &
    local pid=$!
    local n
    for ((n = 0; n < 100; n++)); do
        if [[ -S /tmp/.X11-unix/X${display#:} ]] && kill -0 "$pid" 2>/dev/null; then
            pids+=("$pid")
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
}

if [[ -n ${TABULO_TEST_DISPLAY:-} ]]; then
    start_xvfb "$TABULO_TEST_DISPLAY" || { echo "session: Xvfb could not start on $TABULO_TEST_DISPLAY" >&2; exit 1; }
    export DISPLAY=$TABULO_TEST_DISPLAY
else
    # Xvfb picks a free display itself and names it when ready: sessions
    # started side by side never take the same one.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
    pids+=("$!")
    for ((n = 0; n < 200; n++)); do
        [[ -s $runtime/display ]] && break
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    number=$(tr -dc 0-9 <"$runtime/display")
    [[ -n $number ]] || { echo "session: Xvfb found no free display" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$number"
fi
say "DISPLAY=$DISPLAY"

export XDG_RUNTIME_DIR=$runtime
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/session-bus"
setsid dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
    >"$runtime/dbus.log" 2>&1 &
pids+=("$!")
for ((n = 0; n < 100; n++)); do
    [[ -S $runtime/session-bus ]] && break
    sleep 0.05
done
[[ -S $runtime/session-bus ]] || { echo "session: the D-Bus session bus did not start" >&2; cat "$runtime/dbus.log" >&2; exit 1; }
say "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"

# The accessibility bus, with accessibility switched on for the session.
setsid /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
    >"$runtime/at-spi.log" 2>&1 &
pids+=("$!")
for ((n = 0; n < 200; n++)); do
    if address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null) && [[ -n ${address// /} ]]; then
        break
    fi
    address=
    sleep 0.05
done
[[ -n ${address:-} ]] || { echo "session: the accessibility bus did not start" >&2; cat "$runtime/at-spi.log" >&2; exit 1; }
say "accessibility bus:${address}"

export NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
rc=0
"$@" || rc=$?
exit "$rc"
