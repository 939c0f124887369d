#!/usr/bin/python3
# What a screen reader learns of the running window through AT-SPI, while
# keys are typed on the X server as a user types them: the window a frame
# named by its title, the role and name of every control, the folder list's
# current folder and levels, each row's piece of the line it was found on,
# the rows the grid reports as added and removed, the status texts, that the
# focus stays in the search field while typing shrinks the grid, that Enter
# on a row opens it, and the row's own menu by Shift+F10 and the menu key:
# its items' names, "Pfad kopieren" read back from the clipboard, "Im Ordner
# anzeigen" reaching the file manager on the bus, the row dragged from where
# AT-SPI places it into a second program's window; none on the empty row.
# Every wait is for a condition; what must not happen is checked once a
# later key has shown that the earlier ones were handled. Started by
# run_atspi.sh, which sets up the session.
# Usage: atspi_check.py FOLDER RECORDER RECORD_FILE SHOWN_FILE DROPPED_FILE ARTIFACT_DIR
import os
import subprocess
import sys
import time
import urllib.parse

import pyatspi
from gi.repository import GLib

folder, recorder, record, shown, dropped, artifacts = sys.argv[1:7]
# Generous: the machine may be busy with other work.
LIMIT = 60
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def pump(until, seconds=LIMIT):
    """Lets AT-SPI events arrive until until() holds, for up to seconds.
    The program sends its events and its answers on one connection, so once
    an answer has shown the condition, the events sent before it are in;
    they are handed to the listeners before this returns."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if until():
            while context.iteration(False):
                pass
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.02)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "80", text], check=True)


def has_state(obj, state):
    return obj.getState().contains(state)


def walk(obj):
    yield obj
    # The grid's cells and the drive list's entries are reached through
    # their own interfaces, not walked.
    if obj.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_COMBO_BOX):
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Suchprogramm":
            return app
    return None


def recorder_started():
    """Whether the recording program ran: a program the window starts has
    been executed once its handler returns; it then runs, or has written
    its record."""
    if os.path.exists(record):
        return True
    for entry in os.listdir("/proc"):
        # Not this script, which names the recorder too.
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if os.fsencode(recorder) in f.read().split(b"\0"):
                    return True
        except OSError:
            pass
    return False


def relation_targets(obj, kind):
    targets = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


# Events arrive from now on; each listener keeps what it saw.
focus_events = []  # (role, name) of each object that reported getting the focus
row_events = []  # (kind, first row, count) of the grid
name_changes = []  # new names of the status bar's panels
menu_focus = []  # (name, object) of each menu item that got the focus
pyatspi.Registry.registerEventListener(
    lambda e: e.detail1 and focus_events.append((e.source.getRole(), e.source.name)),
    "object:state-changed:focused",
)
pyatspi.Registry.registerEventListener(
    lambda e: e.detail1 and e.source.getRole() == pyatspi.ROLE_MENU_ITEM and menu_focus.append((e.source.name, e.source)),
    "object:state-changed:focused",
)
pyatspi.Registry.registerEventListener(
    lambda e: e.source.getRole() == pyatspi.ROLE_TABLE
    and row_events.append((str(e.type).split(":")[1], e.detail1, e.detail2)),
    "object:row-inserted",
    "object:row-deleted",
)
pyatspi.Registry.registerEventListener(
    lambda e: e.source.parent is not None
    and e.source.parent.getRole() == pyatspi.ROLE_STATUS_BAR
    and name_changes.append(e.source.name),
    "object:property-change:accessible-name",
)

app = None
pump(lambda: find_application() is not None)
app = find_application()
if app is None:
    print("FAIL the program did not appear on the accessibility bus")
    sys.exit(1)
window = app.getChildAtIndex(0)
check(window.getRole() == pyatspi.ROLE_FRAME, f"the window is a frame: {window.getRoleName()}")
check(window.name == "Suchprogramm", f"the window is named by its title: {window.name!r}")
check(pump(lambda: has_state(window, pyatspi.STATE_ACTIVE)), "the window is active")
controls = [o for o in walk(window) if o is not window]
by_role = {}
for o in controls:
    by_role.setdefault(o.getRole(), []).append(o)

# Every control: its role and the name a screen reader reads.
expected = [
    (pyatspi.ROLE_LABEL, "Suchtext:"),
    (pyatspi.ROLE_TEXT, "Suchtext:"),
    (pyatspi.ROLE_COMBO_BOX, "Laufwerk"),
    (pyatspi.ROLE_LIST, "Ordner"),
    (pyatspi.ROLE_PUSH_BUTTON, "Abbrechen"),
    (pyatspi.ROLE_TABLE, "Gefundene Dateien"),
    (pyatspi.ROLE_STATUS_BAR, "Status"),
    (pyatspi.ROLE_RADIO_BUTTON, "Immer mit dem Stadardprogramm öffnen"),
    (
        pyatspi.ROLE_RADIO_BUTTON,
        'Programmauswahl öffnen (Haken bei "Dateityp immer mit dem ausgewählten Programm öffnen" unbedingt entfernen)',
    ),
]
for role, name in expected:
    found = [o for o in by_role.get(role, []) if o.name == name]
    check(len(found) == 1, f"one {pyatspi.Role(role)} named {name!r}")
for o in controls:
    if o.getRole() not in (pyatspi.ROLE_LIST_ITEM,) and o.parent.getRole() != pyatspi.ROLE_STATUS_BAR:
        check(o.name != "", f"{o.getRoleName()} has a name")

label = by_role[pyatspi.ROLE_LABEL][0]
edit = by_role[pyatspi.ROLE_TEXT][0]
table = by_role[pyatspi.ROLE_TABLE][0]
status = by_role[pyatspi.ROLE_STATUS_BAR][0]
folders = [o for o in by_role[pyatspi.ROLE_LIST] if o.name == "Ordner"][0]
check(relation_targets(edit, pyatspi.RELATION_LABELLED_BY) == [label], "the search field is labelled by 'Suchtext:'")
check(relation_targets(label, pyatspi.RELATION_LABEL_FOR) == [edit], "'Suchtext:' labels the search field")

# The folder list: the current folder is the one selected item, and each
# item tells its level, the root's being 1.
parts = [p for p in folder.split("/") if p]
items = [folders.getChildAtIndex(i) for i in range(folders.childCount)]
selected = [i for i in items if has_state(i, pyatspi.STATE_SELECTED)]
check([i.name for i in selected] == [parts[-1]], f"the current folder {parts[-1]!r} is the one selected item")
expected_levels = [("/", "Ebene 1")] + [(p, f"Ebene {n + 2}") for n, p in enumerate(parts)]
expected_levels += [(name, f"Ebene {len(parts) + 2}") for name in ("Unterordner",)]
check(
    [(i.name, i.description) for i in items] == expected_levels,
    f"folder levels {[(i.name, i.description) for i in items]}",
)


def panel_texts():
    return [status.getChildAtIndex(i).name for i in range(status.childCount)]


def grid_names():
    cells = table.queryTable()
    return [cells.getAccessibleAt(r, 0).name for r in range(cells.nRows)]


def finished(count):
    return panel_texts()[1:] == ["Suche abgeschlossen", f"{count} Elemente gefunden"]


# The folder list has the focus at start: Tab twice reaches the search field.
keys("Tab", "Tab")
check(pump(lambda: has_state(edit, pyatspi.STATE_FOCUSED)), "Tab twice focuses the search field")
type_text("Nadel")
check(pump(lambda: finished(4)), f"four files hold 'Nadel': {panel_texts()}")
check(sorted(grid_names()) == ["a.xml", "b.xml", "c.xml", "d.xml"], f"the grid lists {grid_names()}")


def grid_pieces():
    cells = table.queryTable()
    return {cells.getAccessibleAt(r, 0).name: cells.getAccessibleAt(r, 0).description for r in range(cells.nRows)}


# Each row describes where its file holds the text.
expected_pieces = {"a.xml": "<a>Nadel</a>", "b.xml": "<b>Nadel</b>", "c.xml": "Nadel", "d.xml": "<a>Nadeln</a>"}
check(grid_pieces() == expected_pieces, f"each row's description is its piece: {grid_pieces()}")


def reported(kind):
    """The rows the grid reported as added or removed, as one range."""
    ranges = [(first, first + count) for k, first, count in row_events if k == kind]
    return (min(r[0] for r in ranges), max(r[1] for r in ranges)) if ranges else None


# Row 1 holds the first name; the others are added behind it.
check(reported("row-inserted") == (1, 4), f"the grid reported rows 1 to 3 as added: {row_events}")
check(
    "Suche abgeschlossen" in name_changes and "4 Elemente gefunden" in name_changes,
    f"the status texts came as name changes: {name_changes}",
)

# The third row becomes current in the grid; back in the search field one
# more letter leaves a single row, so the current row moves.
keys("Tab", "Tab", "Down", "Down")
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "Tab twice more focuses the grid")
# End moves the cursor and sends no event: once the focus event of the
# search field is in, whatever the keys before it caused is too.
keys("shift+Tab", "shift+Tab", "End")
check(
    pump(lambda: has_state(edit, pyatspi.STATE_FOCUSED) and focus_events[-1:] == [(pyatspi.ROLE_TEXT, edit.name)]),
    "Shift+Tab twice goes back to the search field",
)
focus_events.clear()
row_events.clear()
type_text("n")
check(pump(lambda: finished(1)), f"one file holds 'Nadeln': {panel_texts()}")
check(grid_names() == ["d.xml"], f"the grid lists {grid_names()}")
check(focus_events == [], f"no focus moved while typing: {focus_events}")
check(has_state(edit, pyatspi.STATE_FOCUSED), "the search field keeps the focus")
check(reported("row-deleted") == (1, 4), f"the grid reported rows 1 to 3 as removed: {row_events}")
subprocess.run(["import", "-window", "root", os.path.join(artifacts, "atspi.png")], check=False)

# Enter on the listed row opens it with the default program.
keys("Tab", "Tab")
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "Tab twice focuses the grid again")
keys("Return")
check(pump(lambda: os.path.exists(record)), "Enter on the row started the default program")
if os.path.exists(record):
    with open(record, "rb") as f:
        args = f.read().split(b"\0")[:-1]
    check(args == [os.fsencode(os.path.join(folder, "d.xml"))], f"it got the row's path: {args}")
    os.remove(record)
    check(pump(lambda: not recorder_started()), "the default program ended")

def menu_opened():
    """The row's menu as a screen reader meets it: its first item getting the
    focus; the menu is that item's parent (Qt lists no popup among the
    application's windows)."""
    for name, source in menu_focus:
        if name == "Öffnen":
            return source.parent
    return None


def file_url(path):
    return "file://" + urllib.parse.quote(path)


def clipboard(target):
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def shown_uris():
    if not os.path.exists(shown):
        return []
    with open(shown, encoding="utf-8") as f:
        return f.read().split()


def drop_report():
    with open(dropped, encoding="utf-8") as f:
        lines = f.read().splitlines()
    return lines if "end" in lines else None


row_path = os.path.join(folder, "d.xml")

# The row's own menu by Shift+F10: its first item gets the focus, and the
# menu's items are named.
menu_focus.clear()
keys("shift+F10")
check(pump(lambda: menu_opened() is not None), f"Shift+F10 opens the row's menu, 'Öffnen' focused: {menu_focus}")
menu = menu_opened()
if menu is not None:
    items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    names = [i.name for i in items if i is not None and i.getRole() == pyatspi.ROLE_MENU_ITEM]
    check(names == ["Öffnen", "Öffnen mit …", "Im Ordner anzeigen", "Pfad kopieren"], f"its items are {names}")
    subprocess.run(["import", "-window", "root", os.path.join(artifacts, "atspi-menu.png")], check=False)

# Escape closes it; the menu key opens it again, and "Pfad kopieren" puts
# the file on the clipboard. The menu key waits for the grid's focus: one
# pressed while the menu still closes goes nowhere.
keys("Escape")
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "Escape closes the menu, the grid has the focus")
menu_focus.clear()
keys("Menu")
check(pump(lambda: menu_opened() is not None), "the menu key opens the row's menu")
keys("Down", "Down", "Down", "Return")
check(
    pump(lambda: clipboard("text/uri-list") == (file_url(row_path) + "\r\n").encode()),
    f"'Pfad kopieren' put the file's URL on the clipboard: {clipboard('text/uri-list')!r}",
)
check(clipboard("UTF8_STRING") == row_path.encode(), f"and its path as text: {clipboard('UTF8_STRING')!r}")

# "Im Ordner anzeigen" by its letter: the file manager on the bus shows the file.
menu_focus.clear()
keys("shift+F10")
check(pump(lambda: menu_opened() is not None), "Shift+F10 opens the menu again")
keys("o")
check(pump(lambda: shown_uris() == [file_url(row_path)]), f"the file manager was asked to show the file: {shown_uris()}")

# The row dragged into the second program's window, from where AT-SPI places it.
x, y, w, h = table.queryTable().getAccessibleAt(0, 0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
subprocess.run(["xdotool", "mousemove", str(x + min(w, 200) // 2), str(y + h // 2), "mousedown", "1"], check=True)
for step in range(1, 11):
    subprocess.run(
        ["xdotool", "sleep", "0.05", "mousemove", str(x + (1160 - x) * step // 10), str(y + (100 - y) * step // 10)],
        check=True,
    )
subprocess.run(["xdotool", "sleep", "0.3", "mouseup", "1"], check=True)
check(pump(lambda: drop_report() is not None), "the second window got a drop")
report = drop_report() or []
check("dropped copy" in report, f"as a copy: {report}")
check(
    f"uri-list: {(file_url(row_path) + chr(13) + chr(10)).encode().hex()}" in report,
    f"the file's URL in text/uri-list: {report}",
)
check(f"text: {row_path}" in report, f"its path as text: {report}")
subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Suchprogramm$", "windowactivate"], check=False)
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "the grid has the focus again")

# A search without result: Enter on the empty row opens nothing. The keys
# after it show that it was handled.
keys("shift+Tab", "shift+Tab", "End")
check(pump(lambda: has_state(edit, pyatspi.STATE_FOCUSED)), "back in the search field")
type_text("x")
check(pump(lambda: finished(0)), f"no file holds 'Nadelnx': {panel_texts()}")
keys("Tab", "Tab")
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "Tab twice focuses the empty grid")
keys("Return", "shift+Tab", "shift+Tab")
check(pump(lambda: has_state(edit, pyatspi.STATE_FOCUSED)), "the keys after Enter were handled")
check(not recorder_started(), "Enter on the empty row opened nothing")

# Nor has the empty row a menu: the keys after Shift+F10 and the menu key
# reach the window's controls, and no menu item got the focus.
keys("Tab", "Tab")
check(pump(lambda: has_state(table, pyatspi.STATE_FOCUSED)), "Tab twice focuses the empty grid again")
menu_focus.clear()
keys("shift+F10", "Menu", "shift+Tab", "shift+Tab")
check(pump(lambda: has_state(edit, pyatspi.STATE_FOCUSED)), "the keys after the menu keys were handled")
check(menu_focus == [], f"the empty row has no menu: {menu_focus}")

if failures:
    print(f"{len(failures)} of the checks failed")
    sys.exit(1)
