# Sourced after harness.sh: a private D-Bus session with the accessibility
# bus and its registry, all started by the test and stopped at its end.
#   a11y_start   starts them; DBUS_SESSION_BUS_ADDRESS and A11Y_BUS are set
#   a11y_cleanup ends them, and whatever e2e_cleanup ends
#   stop_tree PID  ends PID after its children
LAUNCHER=/usr/libexec/at-spi-bus-launcher
REGISTRY=/usr/libexec/at-spi2-registryd
BUS_PIDS=()

# Children first, each reaped by its own parent before that goes: a process
# whose parent ended first is left to init, which may never reap it here.
stop_tree() {
  local pid=$1 child
  for child in $(pgrep -P "$pid"); do
    stop_tree "$child"
    wait_until 5 test ! -e "/proc/$child"
  done
  kill "$pid" 2>/dev/null
}

a11y_cleanup() {
  e2e_cleanup
  local pid i
  for ((i = ${#BUS_PIDS[@]} - 1; i >= 0; i--)); do pid=${BUS_PIDS[i]}; stop_tree "$pid"; wait "$pid" 2>/dev/null; done
  return 0
}

a11y_start() {
  e2e_need dbus-daemon dbus-send
  [ -x "$LAUNCHER" ] || fail "no accessibility bus launcher at $LAUNCHER (at-spi2-core)"
  [ -x "$REGISTRY" ] || fail "no accessibility registry at $REGISTRY (at-spi2-core)"

  step "start a private D-Bus session"
  dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$E2E_WORK/session-bus" 2>"$E2E_WORK/dbus.log" &
  BUS_PIDS+=($!)
  wait_until 10 test -s "$E2E_WORK/session-bus" || fail "the D-Bus session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_WORK/session-bus")
  export DBUS_SESSION_BUS_ADDRESS

  step "start the accessibility bus and its registry"
  "$LAUNCHER" --launch-immediately >"$E2E_WORK/a11y-bus.log" 2>&1 &
  BUS_PIDS+=($!)
  # Asked only once the launcher holds its name: asking before would have the
  # session bus start a launcher of its own, which the test could not stop.
  wait_until 20 a11y_launcher_ready || fail "the accessibility bus launcher did not start (at-spi-bus-launcher)"
  wait_until 20 a11y_address || fail "the accessibility bus did not start (at-spi-bus-launcher)"
  # Started here rather than by the bus, which would leave it to init.
  "$REGISTRY" >"$E2E_WORK/registry.log" 2>&1 &
  BUS_PIDS+=($!)
  wait_until 20 a11y_registry_ready || fail "the accessibility registry did not start (at-spi2-registryd)"
  # The desktop would switch the bridge on; there is none.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

a11y_launcher_ready() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
    grep -q true
}
a11y_address() {
  A11Y_BUS=$(dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | grep -o 'unix:[^ ]*')
  [ -n "$A11Y_BUS" ]
}
a11y_registry_ready() {
  dbus-send --bus="$A11Y_BUS" --print-reply=literal --reply-timeout=2000 \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.atspi.Registry 2>/dev/null | grep -q true
}
