#!/usr/bin/python3
"""The sheet view as a screen reader has it, through the desktop's accessibility bus (AT-SPI).

Run inside a private D-Bus session and an X server of its own:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 atspi_sheetview.py /path/to/sheetview_atspi_probe
Starts the accessibility bus and the probe (a sheet view in 縦書き on 20×20 sheets), finds the
text named 原稿用紙 and fails unless its text is the fixture's, its characters run down a column
and the 21st starts the next column to the left, the character under a cell's middle is that
cell's, and a reader that moves the caret or inserts text is told of it and reads the result.
"""
import os
import sys

import pyatspi

# The window-finding and event-pumping helpers of the main window's check.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "data"))
from atspi_names import nodes, pump, run_on_bus, showing, wait_for  # noqa: E402

# The first paragraph fills a 20-cell column with 「、 among its characters and goes on into a
# second column; a second paragraph follows.
FIXTURE = "「雨の日は、窓の外を見ながら茶を飲むのが好きだ。」と姉は言った。\n次の段落。"
NEXT_COLUMN = 20


def extents(text, offset):
    return tuple(text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS))


def check(app):
    failures = []
    sheet = wait_for("the text 原稿用紙", lambda: next(
        (n for n in nodes(app) if n.name == "原稿用紙" and showing(n)), None))
    print(f"found {sheet.getRoleName()!r} named {sheet.name!r}")
    if sheet.getRole() not in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        failures.append(f"原稿用紙 is a {sheet.getRoleName()!r}, not a text")
    if not sheet.getState().contains(pyatspi.STATE_EDITABLE):
        failures.append("原稿用紙 is not editable")
    try:
        text = sheet.queryText()
    except NotImplementedError:
        return failures + ["原稿用紙 has no Text interface"]

    whole = text.getText(0, -1)
    if whole != FIXTURE or text.characterCount != len(FIXTURE):
        failures.append(f"text {whole!r} ({text.characterCount} characters), expected {FIXTURE!r}")

    first, second, next_column = extents(text, 0), extents(text, 1), extents(text, NEXT_COLUMN)
    print(f"extents: 0 {first}, 1 {second}, {NEXT_COLUMN} {next_column}")
    if min(first[2], first[3], second[2], second[3], next_column[2], next_column[3]) <= 0:
        failures.append("a character without a cell")
    if second[0] != first[0] or second[1] <= first[1]:
        failures.append(f"offset 1 {second} is not under offset 0 {first}")
    if next_column[0] >= first[0] or next_column[1] != first[1]:
        failures.append(f"offset {NEXT_COLUMN} {next_column} does not start a column left of offset 0 {first}")
    for offset in (0, 5, NEXT_COLUMN):
        x, y, w, h = extents(text, offset)
        at = text.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS)
        if at != offset:
            failures.append(f"the middle of offset {offset}'s cell gives offset {at}")

    # What a reader is told when it moves the caret and when it types.
    told = []

    def listener(event):
        try:
            if event.source.name == "原稿用紙":
                told.append((event.type, event.detail1, event.detail2))
        except Exception:
            pass

    events = ("object:text-caret-moved", "object:text-changed:insert")
    pyatspi.Registry.registerEventListener(listener, *events)
    try:
        pump(lambda: False, timeout=0.5)  # the program learns of the listener
        text.setCaretOffset(7)
        if not pump(lambda: ("object:text-caret-moved", 7, 0) in told):
            failures.append(f"no caret move to 7 told: {told}")
        if text.caretOffset != 7:
            failures.append(f"caret at {text.caretOffset} after moving it to 7")
        sheet.queryEditableText().insertText(3, "小", 1)
        expected = FIXTURE[:3] + "小" + FIXTURE[3:]
        if not pump(lambda: ("object:text-changed:insert", 3, 1) in told):
            failures.append(f"no insertion at 3 told: {told}")
        if text.getText(0, -1) != expected:
            failures.append(f"text after the insertion {text.getText(0, -1)!r}, expected {expected!r}")
    finally:
        pyatspi.Registry.deregisterEventListener(listener, *events)
    print("told:", told)
    return failures


def main():
    run_on_bus([sys.argv[1], FIXTURE], "the probe on the accessibility bus", check)


if __name__ == "__main__":
    main()
