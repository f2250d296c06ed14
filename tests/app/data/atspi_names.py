#!/usr/bin/python3
"""The window as a screen reader sees it, through the desktop's accessibility bus (AT-SPI).

Run inside a private D-Bus session and an X server of its own:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 atspi_names.py /path/to/tovi
Starts the accessibility bus and the program, shows both side panels with their buttons, and
fails when a push button, check box, text field, list or combo box that is showing has no name.
Then types into the text and steps a colour box from the keyboard, and fails unless each status
panel says what it is for and what it now shows, each format-bar box is named by its purpose
with its entry as the value, and the reader was told of every change.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST, pyatspi.ROLE_ENTRY,
}


def wait_for(what, find, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    raise SystemExit(f"FAIL: {what} did not appear within {timeout:.0f} s")


def pump(until, timeout=15.0):
    """Runs the event loop, so that events reach the listeners, until until() is true or the
    time is up; says which."""
    context = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while True:
        while context.iteration(False):
            pass
        if until():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.05)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    # List items are texts, not controls: the list itself is checked.
    if node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE):
        return
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i), depth + 1)


def find_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def find(root, role, name):
    for n in nodes(root):
        if n.getRole() == role and n.name == name and showing(n):
            return n
    return None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click", "Click"):
            action.doAction(i)
            return
    action.doAction(0)


def check(app):
    failures = []
    frame = wait_for("the main window", lambda: next(
        (n for n in nodes(app) if n.getRole() == pyatspi.ROLE_FRAME and showing(n)), None))
    # Both side panels, shown from the tool bar's and the format bar's buttons.
    press(wait_for("the 写植指定 button", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "写植指定")))
    press(wait_for("the 送信 button", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "送信")))
    panels = {}
    for name in ("写植指定", "メールの送信"):
        panels[name] = wait_for(f"the panel {name}", lambda name=name: next(
            (n for n in nodes(frame) if n.name == name and showing(n)
             and n.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER)), None))

    def unnamed_controls(root):
        count, unnamed = 0, []
        for n in nodes(root):
            if n.getRole() not in CONTROL_ROLES or not showing(n):
                continue
            parent = n.parent
            if n.getRole() == pyatspi.ROLE_LIST and parent is not None and parent.getRole() == pyatspi.ROLE_COMBO_BOX:
                continue  # a combo box's own popup list
            count += 1
            if not (n.name or "").strip():
                path = []
                p = n
                while p is not None and p.getRole() != pyatspi.ROLE_APPLICATION:
                    path.append(f"{p.getRoleName()} '{p.name}'")
                    p = p.parent
                unnamed.append(" < ".join(path))
        return count, unnamed

    count, unnamed = unnamed_controls(frame)
    failures += [f"no name: {u}" for u in unnamed]
    # Not a vacuous pass: the window and each panel have their controls in the tree.
    for area, least in ((frame, 40), (panels["写植指定"], 10), (panels["メールの送信"], 16)):
        n, _ = unnamed_controls(area)
        if n < least:
            failures.append(f"only {n} controls under '{area.name}', expected at least {least}")
    # The hint reaches the reader as the description.
    new = find(frame, pyatspi.ROLE_PUSH_BUTTON, "新規作成")
    if new is None or new.description != "RTF（リッチテキストファイル）を新規作成します":
        failures.append("新規作成: description " + repr(new.description if new else None))
    print(f"{count} controls showing in the window")
    return failures


KEYSYMS = {"Return": 0xFF0D, "Insert": 0xFF63, "Down": 0xFF54}


def press_keys(keys):
    for key in keys:
        pyatspi.Registry.generateKeyboardEvent(KEYSYMS.get(key, ord(key[0])), None, pyatspi.KEY_SYM)


def check_values(frame):
    """What the status panels and the format bar's boxes tell a reader after an edit."""
    failures = []
    told = set()  # the names of the objects that announced a change, as they were then

    def on_name_changed(event):
        try:
            told.add(event.source.name)
        except Exception:
            pass

    # Qt sends a box's change only to readers that listen for values, as readers do.
    events = ("object:property-change:accessible-name", "object:property-change:accessible-value")
    pyatspi.Registry.registerEventListener(on_name_changed, *events)
    status = wait_for("the status bar", lambda: next(
        (n for n in nodes(frame) if n.getRole() == pyatspi.ROLE_STATUS_BAR), None))

    def panel_names():
        return [c.name for c in status if c.getRole() == pyatspi.ROLE_LABEL]

    # Two empty lines, overtype on, "ab" on the third line: 3 lines, one sheet, the text changed.
    editor = wait_for("the text 本文", lambda: find(frame, pyatspi.ROLE_TEXT, "本文"))
    editor.queryComponent().grabFocus()
    press_keys(["Return", "Return", "Insert", "a", "b"])
    expected = ["キャレットの位置 3行×1文字", "入力モード 上書きモード", "F3検索・F4置換", "変更の有無 変更あり"]
    # A narrow panel gives the sheet size to its tooltip, which is the description.
    sheet_long, sheet_short = "原稿用紙の枚数 1枚 (20×20) 1枚目 3行", "原稿用紙の枚数 1枚 1枚目 3行"
    if not pump(lambda: panel_names()[:4] == expected and panel_names()[4] in (sheet_long, sheet_short)):
        failures.append(f"the status panels say {panel_names()}, expected {expected} and {sheet_long!r}")
    print("status panels:", " | ".join(panel_names()))
    sheet = next((c for c in status if c.name in (sheet_long, sheet_short)), None)
    if sheet is not None and sheet.name == sheet_short and not sheet.description.startswith("20×20"):
        failures.append(f"sheet count without its size: {sheet.name!r}, description {sheet.description!r}")
    changed = [n for n in expected if n != "F3検索・F4置換"] + [sheet.name if sheet else sheet_long]
    for name in changed:
        if name not in told:
            failures.append(f"no name change told for the panel {name!r}")

    # The boxes: a name for what each is for, the entry as the value (the box's text).
    def box(name):
        return next((n for n in nodes(frame) if n.getRole() == pyatspi.ROLE_COMBO_BOX and n.name == name
                     and showing(n)), None)

    def value(node):
        try:
            text = node.queryText()
        except NotImplementedError:
            return None  # no text to read the entry from
        return text.getText(0, text.characterCount)

    for name, entry in (("文字色", "黒"), ("背景色", "標準")):
        found = box(name)
        if found is None:
            failures.append(f"no combo box named {name!r}")
            continue
        # One step down the list from the keyboard: 標準 to 黒; from no entry to 標準.
        told.discard(name)
        found.queryComponent().grabFocus()
        press_keys(["Down"])
        shown = pump(lambda: found.name == name and value(found) == entry)
        print(f"combo box {found.name!r}: {value(found)!r}")
        if not shown:
            failures.append(f"{name}: name {found.name!r}, value {value(found)!r}, expected {entry!r}")
        elif not pump(lambda: name in told):
            failures.append(f"{name}: no change told for the new entry {entry!r}")
    typeface = box("書体")
    if typeface is None:
        failures.append("no combo box named '書体'")
    else:
        field = next((c for c in typeface if c.getRole() == pyatspi.ROLE_TEXT), None)
        shown = value(field) if field is not None else None
        print(f"combo box {typeface.name!r}: {value(typeface)!r}")
        if not shown or value(typeface) != shown:
            failures.append(f"書体: value {value(typeface)!r}, its field shows {shown!r}")
    pyatspi.Registry.deregisterEventListener(on_name_changed, *events)
    return failures


def run_on_bus(command, label, check):
    """Starts the accessibility bus, then command with a home of its own; once the program is
    on the bus, check(app) gives the failures. Stops both, tells the failures and exits 1 when
    there are any."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    home = tempfile.TemporaryDirectory()
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "XDG_CONFIG_HOME": os.path.join(home.name, "config"),
        "XDG_DATA_HOME": os.path.join(home.name, "data"),
        "LC_ALL": "C.UTF-8",
    })
    program = None
    failures = []
    try:
        time.sleep(0.5)
        program = subprocess.Popen(command, env=env)
        app = wait_for(label, lambda: find_app(program.pid))
        failures = check(app)
    finally:
        for p in (program, launcher):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        home.cleanup()
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("PASS")


def main():
    def check_all(app):
        failures = check(app)
        frame = next(n for n in nodes(app) if n.getRole() == pyatspi.ROLE_FRAME and showing(n))
        return failures + check_values(frame)

    run_on_bus([sys.argv[1]], "tovi on the accessibility bus", check_all)


if __name__ == "__main__":
    main()
