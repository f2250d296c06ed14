#!/usr/bin/python3
"""The window as a screen reader sees it, through the desktop's accessibility bus (AT-SPI).

Run inside a private D-Bus session and an X server of its own:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 atspi_names.py /path/to/tovi
Starts the accessibility bus and the program, shows both side panels with their buttons, and
fails when a push button, check box, text field, list or combo box that is showing has no name.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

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


def main():
    binary = sys.argv[1]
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
    try:
        time.sleep(0.5)
        program = subprocess.Popen([binary], env=env)
        app = wait_for("tovi on the accessibility bus", lambda: find_app(program.pid))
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


if __name__ == "__main__":
    main()
