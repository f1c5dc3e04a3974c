"""Walks the accessible tree of the program's windows and checks it.

accessibility.py PID STAGE

Finds the program with process id PID on the accessibility bus and checks
the windows of STAGE against the table below: every row must be met by a
control of its window, in the window's order, and every control of those
windows must be a row of the table (the entries of lists and combo boxes
aside), so a new control without a name or with a wrong role fails too.
Some stages first press buttons through the bus, as a screen reader's user
does. Prints the windows as found; exits 1 with every miss listed.

accessibility.py PID --press WINDOW BUTTON

Presses one button of a shown window through the bus, as a screen reader's
user does, and checks nothing; exits 1 when there is no such button.

accessibility.py --reader REQUESTS REPLIES

A reader's view instead: started before the program, it hears every event
and reads the states of each event's source as a screen reader does, and
libatspi keeps what it read. Each line "PID STAGE" written to the pipe
REQUESTS checks STAGE from those kept states; the line "STAGE 0" (or 1)
is added to REPLIES when it is done, "listening 0" once it hears events. A state the program never tells a
reader of when it changes stays as first read.
"""

import sys
import time

import pyatspi

BROWSER = "Horalind - /../PROJEKT.TDB"  # the sample file's short path
CLOCK = BROWSER  # the clock window shows the same caption during the session
SPIN = "Bitte Benutzernummer eingeben:"

# A row: role, name, and what else must hold. Keys: "on" states that must be
# there, "off" states that must not, "value" (current, minimum, maximum) of
# the value interface, "text" the control's text, "label" the name of the
# label that the control is labelled by, "description".
ENABLED = {"on": {"enabled", "sensitive"}}
DISABLED = {"off": {"enabled", "sensitive"}}
# Flat review reads a shown control only when it says both.
SHOWN = {"showing", "visible"}


def button(name, **more):
    on = ENABLED["on"] | SHOWN | set(more.pop("on", ()))
    return ("push button", name, dict(more, on=on))


def label(name):
    return ("label", name, {"on": SHOWN})


def field(name, text=None, **more):
    row = {"label": name, "on": {"enabled", "focusable", "editable"}}
    if text is not None:
        row["text"] = text
    row.update(more)
    return ("text", name, row)


MANAGER_AT_START = [
    button("Datenbank erstellen"),
    button("Datenbank öffnen"),
    button("Datenbank löschen"),
    button("Arbeit starten"),
    ("push button", "Arbeit stoppen", DISABLED),
    button("Beenden"),
    ("separator", "", {}),
    ("separator", "", {}),
    ("separator", "", {}),
    button("Datensätze zeigen"),
    button("About"),
    button("Hilfe"),
]


def browser(number, date, start, stop, working, note=None):
    return [
        ("panel", "", {}),
        label("Benutzer:"),
        field("Benutzer:", "007"),
        label("Datensatz:"),
        field("Datensatz:", number),
        # Speed buttons take no focus; they are reached through the bus.
        button("Vorheriger Datensatz", off={"focusable"}),
        button("Nächster Datensatz", off={"focusable"}),
        label("Datum:"),
        label("Startzeit:"),
        label("Stopzeit:"),
        label("Arbeitszeit:"),
        field("Datum:", date),
        field("Startzeit:", start),
        field("Stopzeit:", stop),
        field("Arbeitszeit:", working),
        button("Schliessen"),
        button("Löschen"),
    # The status message of the last step: what a reader said of the record.
    ] + ([("notification", note, {})] if note else [])


SPLASH = [
    ("image", "Zifferblatt", {}),
    ("panel", "", {}),
    label("Horalind"),
    label("Version 1.00B"),
    label("Zeiterfassung für Projekte"),
    label("Arbeitszeit im Blick"),
    # Hidden since the start-up, at its last step: 7 held at the maximum 6.
    ("progress bar", "Fortschritt", {"value": (6, 0, 6), "on": {"read only"}}),
]

CREATE = [
    ("text", "Dateiname", {"on": {"enabled", "focusable", "editable"}}),
    # Named by the drive it shows; what it is for is its description.
    ("combo box", "/", {"description": "Laufwerk", "on": {"focusable"}}),
    ("list", "Verzeichnis", {"on": {"focusable"}}),
    button("OK", on={"enabled", "is default"}),
    button("Abbruch"),
]

HELP = [
    ("panel", "", {}),
    label("Horalind : Hilfe"),
    # The memo, named by the heading of its page; its text is the page.
    ("text", "Horalind : Hilfe",
     {"label": "Horalind : Hilfe", "on": {"focusable", "multi line", "read only"},
      "text": "\n\n\nBitte klicken Sie auf einen der Knöpfe -->" + "\n" * 11
              + "Horalind, Version 1.00B\nZeiterfassung für Software-Projekte"}),
    ("panel", "", {}),
] + [button(b) for b in ("Übersicht", "DB erstellen", "DB öffnen", "DB löschen",
                         "Arbeit starten", "Arbeit stoppen", "Datensätze", "Schliessen")]

ABOUT = [
    ("image", "Zifferblatt", {}),
    ("panel", "", {}),
    label("Horalind"),
    label("Version 1.00B"),
    label("Zeiterfassung für Projekte"),
    label("Arbeitszeit im Blick"),
    button("OK", on={"enabled", "is default"}),
]


def user_number(value):
    return [
        label(SPIN),
        ("spin button", SPIN,
         {"label": SPIN, "value": (value, 0, 255), "on": {"enabled", "focusable", "focused"}}),
        ("text", SPIN, {"text": str(value), "on": {"editable", "focused"}}),
        ("push button", "Erhöhen", ENABLED),
        ("push button", "Verringern", ENABLED),
        button("OK", on={"enabled", "is default"}),
        button("OK"),
    ]


CLOCK_WINDOW = [
    label("Uhr:"),
    label("Startzeit:"),
    label("Arbeitszeit:"),
    field("Uhr:", on={"focusable", "read only"}),
    field("Startzeit:", on={"focusable", "read only"}),
    field("Arbeitszeit:", on={"focusable", "read only"}),
    button("Manager"),
]

def record_edit(user, date, start, stop, working):
    return [
        label("Benutzer:"),
        label("Datum:"),
        label("Startzeit:"),
        label("Stopzeit:"),
        label("Arbeitszeit:"),
        field("Benutzer:", user, on={"enabled", "focusable", "editable", "focused"}),
        field("Datum:", date),
        field("Startzeit:", start),
        field("Stopzeit:", stop),
        field("Arbeitszeit:", working, on={"focusable", "read only"}),
        button("OK", on={"enabled", "is default"}),
        button("Abbrechen"),
    ]


# The stages of the road: buttons pressed through the bus first (window,
# button), then the windows to check (role, name, shown, rows).
STAGES = {
    "windows": ([], [
        ("dialog", "Initialisierung ...", False, SPLASH),
        ("frame", "Horalind", True, MANAGER_AT_START),
        ("frame", BROWSER, True, browser("0", "21.12.26", "08:15", "12:30", "04:15")),
        ("dialog", "Neue Datenbank erstellen", True, CREATE),
        ("dialog", "Horalind - Hilfe", True, HELP),
        ("dialog", "Horalind - About", True, ABOUT),
    ]),
    "windows-again": ([], [
        ("frame", BROWSER, True, browser("0", "21.12.26", "08:15", "12:30", "04:15")),
        ("dialog", "Horalind - About", True, ABOUT),
    ]),
    "step-buttons": ([(BROWSER, "Nächster Datensatz"), (BROWSER, "Nächster Datensatz"),
                      (BROWSER, "Vorheriger Datensatz")], [
        ("frame", BROWSER, True, browser(
            "1", "21.12.26", "13:00", "17:05", "04:05",
            "Datensatz 1: Benutzer 007, Datum 21.12.26, Startzeit 13:00, Stopzeit 17:05, "
            "Arbeitszeit 04:05")),
    ]),
    "record-edit": ([], [
        ("dialog", "Horalind - Datensatz ändern", True,
         record_edit("007", "21.12.26", "13:00", "17:05", "04:05")),
    ]),
    "user-number": ([], [
        ("dialog", "Benutzernummer", True, user_number(0)),
    ]),
    "user-number-up": ([("Benutzernummer", "Erhöhen"), ("Benutzernummer", "Erhöhen")], [
        ("dialog", "Benutzernummer", True, user_number(2)),
    ]),
    "user-number-keys": ([], [
        ("dialog", "Benutzernummer", True, user_number(13)),
    ]),
    "clock": ([], [
        ("frame", CLOCK, True, CLOCK_WINDOW),
        ("frame", "Horalind", False, MANAGER_AT_START[:4] + [
            ("push button", "Arbeit stoppen", ENABLED)] + MANAGER_AT_START[5:]),
    ]),
    "confirm": ([], [
        ("alert", "Confirm", True, [
            ("image", "Frage", {}),
            label("Zeitwerte speichern ?"),
            ("panel", "", {}),
            button("Yes", on={"enabled", "is default", "focused"}),
            button("No"),
        ]),
    ]),
    "error": ([], [
        ("alert", "Error", True, [
            ("image", "Fehler", {}),
            label("Bitte geben Sie einen Dateinamen ein"),
            ("panel", "", {}),
            button("OK", on={"enabled", "is default", "focused"}),
        ]),
    ]),
}

# Whatever a person can focus or read needs a name.
NAMED_ROLES = {"push button", "text", "spin button", "progress bar", "image", "list",
               "combo box", "frame", "dialog", "alert"}
# Their entries come from the file system and the mount table.
OPAQUE_ROLES = {"list", "combo box"}


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def value(node):
    try:
        v = node.queryValue()
    except NotImplementedError:
        return None
    return (v.currentValue, v.minimumValue, v.maximumValue)


def text(node):
    try:
        t = node.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, t.characterCount)


def labelled_by(node):
    names = []
    for r in node.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [r.getTarget(i).name for i in range(r.getNTargets())]
    return names


def describe(node):
    extra = ""
    v = value(node)
    if v is not None:
        extra += " value=%g [%g..%g]" % v
    t = text(node)
    if t is not None and node.getRoleName() == "text":
        extra += " text=%r" % t
    if labelled_by(node):
        extra += " labelled-by=%r" % labelled_by(node)
    return "%s %r%s {%s}" % (node.getRoleName(), node.name, extra, ",".join(sorted(states(node))))


def controls(window):
    """The window's controls in tree order; lists and combo boxes as one."""
    found = []

    def walk(node):
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            found.append(child)
            if child.getRoleName() not in OPAQUE_ROLES:
                walk(child)
    walk(window)
    return found


def find_app(pid, seconds=20):
    deadline = time.monotonic() + seconds
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def find_window(app, name, shown, seconds=2):
    deadline = time.monotonic() + seconds
    while True:
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            # Matched by name and shown state; the role is checked by the caller.
            if w is not None and w.name == name and ("showing" in states(w)) == shown:
                return w
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def check_row(node, row, shown=True):
    role, name, want = row
    misses = []
    have = states(node)
    # A hidden window's controls show nothing.
    for s in set(want.get("on", ())) - (set() if shown else {"showing", "visible"}):
        if s not in have:
            misses.append("not %s" % s)
    for s in want.get("off", ()):
        if s in have:
            misses.append("%s, but should not be" % s)
    if "value" in want:
        v = value(node)
        if v is None or tuple(round(x) for x in v) != want["value"]:
            misses.append("value %s, not %s" % (v, want["value"]))
    if "text" in want and text(node) != want["text"]:
        misses.append("text %r, not %r" % (text(node), want["text"]))
    if "label" in want and want["label"] not in labelled_by(node):
        misses.append("labelled by %r, not by %r" % (labelled_by(node), want["label"]))
    if "description" in want and node.description != want["description"]:
        misses.append("description %r, not %r" % (node.description, want["description"]))
    return misses


def check_window(app, role, name, shown, rows, out):
    where = "%s %r" % (role, name)
    window = find_window(app, name, shown)
    if window is None:
        return ["no %s window %r on the bus" % ("shown" if shown else "hidden", name)]
    out.append("%s (%s)" % (describe(window), "shown" if shown else "hidden"))
    misses = []
    if window.getRoleName() != role:
        misses.append("%s: the window's role is %r" % (where, window.getRoleName()))
    nodes = controls(window)
    for node in nodes:
        out.append("  " + describe(node))
    # Rows and controls in the same order, one for one.
    for i in range(max(len(nodes), len(rows))):
        if i >= len(rows):
            misses.append("%s: a control that the table does not know: %s" % (where, describe(nodes[i])))
            continue
        r_role, r_name, _ = rows[i]
        if i >= len(nodes):
            misses.append("%s: no %s %r" % (where, r_role, r_name))
            continue
        node = nodes[i]
        if (node.getRoleName(), node.name) != (r_role, r_name):
            misses.append("%s: control %d is %s, not %s %r" % (where, i, describe(node), r_role, r_name))
            continue
        misses += ["%s: %s %r %s" % (where, r_role, r_name, m)
                   for m in check_row(node, rows[i], shown)]
    # The rules for every control, also for one a row would let pass.
    for node in [window] + nodes:
        r = node.getRoleName()
        if r in ("filler", "unknown"):
            misses.append("%s: %s says nothing of what it is" % (where, describe(node)))
        if (r in NAMED_ROLES or "focusable" in states(node)) and not node.name.strip():
            misses.append("%s: %s has no name" % (where, describe(node)))
    return misses


def press(app, window_name, button_name):
    window = find_window(app, window_name, True)
    if window is None:
        return ["no shown window %r to press %r in" % (window_name, button_name)]
    for node in controls(window):
        if node.getRoleName() == "push button" and node.name == button_name:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    # Qt's press is an animated click, over after 100 ms.
                    time.sleep(0.3)
                    return []
            return ["%r in %r has no press action" % (button_name, window_name)]
    return ["no button %r in %r" % (button_name, window_name)]


def check_stage(app, windows):
    out, misses = [], []
    try:
        for role, name, shown, rows in windows:
            misses += check_window(app, role, name, shown, rows, out)
    except Exception as e:  # a control that went away while it was read
        misses.append("the tree changed while it was read: %s" % e)
    return out, misses


# The clock window's fields over a minute of 5-second ticks: each field
# tells of new text only when its text changes, so a reader on "Uhr:" hears
# the time once a minute, not at every tick. At least one change of the
# minute falls into 65 seconds, at most two.
CLOCK_MINUTE_SECONDS = 65
CLOCK_CHANGES = {"Uhr:": (1, 2), "Arbeitszeit:": (1, 2), "Startzeit:": (0, 0)}


def clock_minute(app):
    from gi.repository import GLib
    inserted = {name: [] for name in CLOCK_CHANGES}

    def changed(event):
        try:
            source = event.source
            if source.getApplication().get_process_id() != app.get_process_id():
                return
            window = source
            while window is not None and window.getRoleName() != "frame":
                window = window.parent
            if window is None or window.name != CLOCK or source.name not in inserted:
                return
            inserted[source.name].append(text(source))
        except Exception:  # a node that went away meanwhile
            pass

    pyatspi.Registry.registerEventListener(changed, "object:text-changed:insert")
    GLib.timeout_add_seconds(CLOCK_MINUTE_SECONDS, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    misses = []
    for name, (least, most) in CLOCK_CHANGES.items():
        seen = inserted[name]
        # The session's first tick fills the empty working-time field; that
        # is its first text, not a change of the minute.
        if name == "Arbeitszeit:" and seen[:1] == ["00:00 h"]:
            seen = seen[1:]
        print("%s: %d new texts in %d s %s" % (name, len(seen), CLOCK_MINUTE_SECONDS, seen))
        if not least <= len(seen) <= most:
            misses.append("%s told of new text %d times in %d s, not %d to %d"
                          % (name, len(seen), CLOCK_MINUTE_SECONDS, least, most))
    print("\n".join("MISS " + m for m in misses))
    return 1 if misses else 0


def reader(requests, replies):
    import os
    from gi.repository import GLib

    def heard(event):
        try:
            # What a screen reader looks at first: what the source is now.
            event.source.getState()
            event.source.getRole()
        except Exception:  # a node that went away meanwhile
            pass

    pyatspi.Registry.registerEventListener(heard, "object:", "window:", "focus:")

    def answer(stage, code, out):
        print("\n".join(["stage %s (as kept):" % stage] + out), flush=True)
        with open(replies, "a") as f:
            f.write("%s %d\n" % (stage, code))

    # Looked at again until the table holds, for a bounded while, between
    # rounds of the main loop: the state changes that the program sends
    # meanwhile reach the kept states only there.
    def attempt(pid, stage, deadline):
        app = find_app(pid, 0)
        if app is None:
            out, misses = [], ["the program (pid %d) is not on the accessibility bus" % pid]
        else:
            out, misses = check_stage(app, STAGES[stage][1])
        if misses and time.monotonic() < deadline:
            GLib.timeout_add(300, attempt, pid, stage, deadline)
            return False
        answer(stage, 1 if misses else 0, out + ["MISS " + m for m in misses])
        return False

    fd = os.open(requests, os.O_RDWR | os.O_NONBLOCK)
    pending = [b""]

    def request(source, condition):
        pending[0] += os.read(fd, 4096)
        *lines, pending[0] = pending[0].split(b"\n")
        for line in lines:
            pid, stage = line.decode().split()
            if STAGES[stage][0]:
                answer(stage, 1, ["MISS a stage with presses cannot be checked as kept"])
            else:
                attempt(int(pid), stage, time.monotonic() + 10)
        return True

    GLib.io_add_watch(fd, GLib.IO_IN, request)
    with open(replies, "a") as f:
        f.write("listening 0\n")
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "--reader":
        return reader(sys.argv[2], sys.argv[3])
    pid, stage = int(sys.argv[1]), sys.argv[2]
    app = find_app(pid)
    if app is None:
        print("the program (pid %d) is not on the accessibility bus" % pid)
        return 1
    if stage == "clock-minute":
        return clock_minute(app)
    if stage == "--press":
        misses = press(app, sys.argv[3], sys.argv[4])
        print("\n".join("MISS " + m for m in misses))
        return 1 if misses else 0
    presses, windows = STAGES[stage]
    misses = []
    for window_name, button_name in presses:
        misses += press(app, window_name, button_name)
    if misses:
        print("\n".join("MISS " + m for m in misses))
        return 1
    # The program answers presses and shows in its own time: looked at again
    # until the table holds, for a bounded while.
    deadline = time.monotonic() + 10
    while True:
        out, misses = check_stage(app, windows)
        if not misses or time.monotonic() > deadline:
            break
        time.sleep(0.3)
    print("\n".join(out + ["MISS " + m for m in misses]))
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
