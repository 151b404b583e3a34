#!/usr/bin/python3
"""The window as a screen reader meets it: over the accessibility bus
(AT-SPI), on a desktop with a window manager, after a sweep of the lab
segment driven from the keyboard.

    test_screen_reader.py WINDOW-PROGRAM

Run it inside the private test network, on a display (xvfb-run) with a
session bus (dbus-run-session). It starts a window manager and the window,
with the console ping recorded in a file, then checks what pyatspi reads
and what the keys do. Exits 1 naming the first check that fails.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Atspi

LAB = "192.0.2"
ANSWERING = {1, 2, 3, 17, 64, 100, 150, 250}


def fail(what):
    print("FAILED: " + what, flush=True)
    sys.exit(1)


def wait_for(what, test, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    fail(what)


def find(root, role, name=None):
    """The first object of `role` (and `name`) under root, or None."""
    def match(obj):
        return obj is not None and obj.getRole() == role and (name is None or obj.name == name)
    return pyatspi.findDescendant(root, match, breadth_first=True)


def key(*names):
    subprocess.run(["/usr/bin/xdotool", "key", "--delay", "60"] + list(names), check=True)


def focused(app):
    """The focused object, the innermost one: in the grid, its current item."""
    def match(obj):
        return obj is not None and obj.getState().contains(pyatspi.STATE_FOCUSED)
    found = pyatspi.findDescendant(app, match, breadth_first=True)
    if found is not None and found.getRole() == pyatspi.ROLE_LIST:
        return next((c for c in found if match(c)), found)
    return found


def why_not_private_net():
    """Empty inside the private test network; else why not (as lab.cpp says)."""
    with open("/proc/net/route") as routes:
        if any(line.split()[1] == "00000000" for line in list(routes)[1:] if len(line.split()) > 1):
            return "this namespace has a default route: run the suite through ./build.sh test"
    try:
        socket.if_nametoindex("lab0")
    except OSError:
        return "no test network here (lab0 missing): run the suite through ./build.sh test"
    return ""


def main(program):
    # The test presses Ping on the lab segment: only where it is the lab's.
    why = why_not_private_net()
    if why:
        fail(why)
    # What the run writes (the recorded ping, the window's history) goes in
    # a directory of its own, removed however the run ends.
    with tempfile.TemporaryDirectory(prefix="sodrel-screen-reader-") as scratch:
        run(program, scratch)
    print("screen reader: all checks passed")


def run(program, scratch):
    record = os.path.join(scratch, "record")
    open(record, "w").close()
    os.mkdir(os.path.join(scratch, "data"))
    # The accessibility bus first, as a desktop session has it when a
    # program starts (Qt joins a bus that runs; it does not start one).
    desktop = pyatspi.Registry.getDesktop(0)
    wm = subprocess.Popen(["/usr/bin/openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the window manager runs", lambda: "window id" in subprocess.run(
        ["/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout)
    # Its history in a directory of its own: no other run's past.
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               SODREL_RECORD=record, XDG_DATA_HOME=os.path.join(scratch, "data"))
    window = subprocess.Popen([program], env=env)
    try:
        name = os.path.basename(program)
        app = wait_for("the window appears on the accessibility bus",
                       lambda: next((a for a in desktop if a is not None and a.name == name), None))
        # Read every state afresh: this script runs no event loop that would
        # keep a cache up to date.
        app.set_cache_mask(Atspi.Cache.NONE)
        frame = wait_for("its window", lambda: app.childCount > 0 and app[0])
        wait_for("the window has the focus", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))

        # The prefix box is named by its label.
        prefix = find(app, pyatspi.ROLE_TEXT, "网段")
        if prefix is None:
            fail("no text box named 网段")
        # Focus starts where the tab order puts it (Ping); Tab reaches the
        # prefix box; a new prefix, and Return presses Ping.
        wait_for("the focus on Ping at start",
                 lambda: (focused(app) or frame).name == "Ping")
        key("Tab")
        wait_for("Tab reaches the prefix box", lambda: prefix.getState().contains(pyatspi.STATE_FOCUSED))
        key("ctrl+a")
        subprocess.run(["/usr/bin/xdotool", "type", "--delay", "40", LAB], check=True)
        key("Return")
        ping = find(app, pyatspi.ROLE_PUSH_BUTTON, "Ping")
        progress = find(app, pyatspi.ROLE_PROGRESS_BAR, "扫描进度")
        if progress is None:
            fail("no progress bar named 扫描进度")
        # Started: Ping disabled, or, where the sweep ended between two looks
        # on a busy machine, the progress bar moved (it reads 0 until then).
        wait_for("the sweep starts", lambda: not ping.getState().contains(pyatspi.STATE_ENABLED)
                 or progress.queryValue().currentValue > 0, 5)
        wait_for("the sweep ends", lambda: ping.getState().contains(pyatspi.STATE_ENABLED))

        status = find(app, pyatspi.ROLE_STATUS_BAR)
        if status is None:
            fail("no status bar")
        expected = "在线设备: %d" % len(ANSWERING)
        wait_for("the online count reads %s" % expected,
                 lambda: any(c is not None and c.name == expected for c in status))
        names = [c.name for c in status]
        if not any(n.startswith("耗时(ms): ") and n.split(": ")[1].isdigit() for n in names):
            fail("no elapsed time among the status values: %r" % names)
        if not any(n.startswith("本机IP: ") for n in names):
            fail("no own address among the status values: %r" % names)

        value = progress.queryValue()
        if (value.currentValue, value.maximumValue) != (254, 254):
            fail("progress %s of %s" % (value.currentValue, value.maximumValue))

        grid = find(app, pyatspi.ROLE_LIST, "主机")
        if grid is None or grid.childCount != 254:
            fail("no list of 254 hosts")
        wait_for("every item carries its address and its state",
                 lambda: all(grid[n - 1].name.startswith("%s.%d " % (LAB, n)) and "未扫描" not in grid[n - 1].name
                             for n in range(1, 255)), 5)
        answered, silent = grid[16].name, grid[3].name
        if "已应答Ping" not in answered or "无应答" not in silent or answered.split()[1] == silent.split()[1]:
            fail("an answering and a silent host read %r and %r" % (answered, silent))
        actions = grid[16].queryAction()
        if actions.nActions < 1:
            fail("an item has no action")

        # Tab on to the grid, then Home, two to the right and one down: host
        # 19; Space pings it.
        for _ in range(6):
            now = focused(app)
            if now is not None and now.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LIST):
                break
            key("Tab")
            time.sleep(0.2)
        else:
            fail("Tab does not reach the grid")
        key("Home", "Right", "Right", "Down")
        wait_for("the arrows move to host 19",
                 lambda: (focused(app) is not None and focused(app).name.startswith("%s.19 " % LAB)), 5)
        key("space")
        wait_for("Space pings host 19", lambda: open(record).read() == "%s.19\n" % LAB, 5)

        # Host 17's history, from its menu: the picture has the focus, named
        # by its summary; Right reads its sweep, by date and state.
        key("Left", "Left")
        wait_for("the arrows move to host 17",
                 lambda: (focused(app) is not None and focused(app).name.startswith("%s.17 " % LAB)), 5)
        key("Menu")
        time.sleep(0.5)
        key(*["Down"] * 4, "Return")
        # A record minutes old: the window opens on the last 24 hours.
        summary = "%s.17 近24小时的扫描: 1 次中 1 次应答, 23 小时未扫描" % LAB
        history = wait_for("the host's history has the focus, named by its summary",
                           lambda: next((f for f in [focused(app)] if f is not None and f.name == summary), None), 10)
        if history.description != summary:
            fail("the history's picture describes itself as %r" % history.description)
        key("Right")
        swept = wait_for("Right reads the sweep", lambda: (focused(app) is not None and
                                                           focused(app).name.endswith(" 已应答Ping (第 1 次, 共 1 次)")
                                                           and focused(app).name), 5)
        if not re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d ", swept):
            fail("the sweep reads %r, with no date first" % swept)
        key("Escape")
        wait_for("Escape closes it, the grid has the focus again",
                 lambda: focused(app) is not None and focused(app).name.startswith("%s.17 " % LAB), 5)

        # Ctrl+L: the host list, a table of every host under its headers,
        # the focus in it; the arrows read a row's cells; Escape closes it.
        key("ctrl+l")
        caption = "主机列表 - %s.0/24" % LAB
        table = wait_for("Ctrl+L opens the host list, the focus in its table",
                         lambda: next((t for t in [find(app, pyatspi.ROLE_TABLE, caption)]
                                       if t is not None and (t.getState().contains(pyatspi.STATE_FOCUSED)
                                                             or (focused(app) is not None
                                                                 and focused(app).parent == t))), None), 10)
        cells = table.queryTable()
        if (cells.nRows, cells.nColumns) != (254, 10):
            fail("the host list is %d rows of %d columns" % (cells.nRows, cells.nColumns))
        headers = [cells.getColumnDescription(c) for c in range(cells.nColumns)]
        if headers[:3] != ["地址", "状态", "往返时间"]:
            fail("the host list's headers read %r" % headers)
        row17 = [cells.getAccessibleAt(16, c).name for c in range(3)]
        if row17[0] != "%s.17" % LAB or row17[1] != "已应答Ping" or not row17[2]:
            fail("host 17's row reads %r" % row17)

        def column(c):
            return [cells.getAccessibleAt(r, c).name for r in range(cells.nRows)]

        def click_header(c):
            box = cells.getColumnHeader(c).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["/usr/bin/xdotool", "mousemove", str(box.x + box.width // 2),
                            str(box.y + box.height // 2), "click", "1"], check=True)

        # A click on a header sorts by it: by state, what answered first, in
        # address order among itself; by address again, in numeric order.
        click_header(1)
        answering = ["%s.%d" % (LAB, n) for n in sorted(ANSWERING)]
        wait_for("a click on 状态 sorts by state",
                 lambda: column(0)[:len(ANSWERING)] == answering
                 and set(column(1)[:len(ANSWERING)]) == {"已应答Ping"}, 5)
        click_header(0)
        wait_for("a click on 地址 sorts by address",
                 lambda: column(0)[:11] == ["%s.%d" % (LAB, n) for n in range(1, 12)], 5)
        # From the keyboard: before the table in the tab order, the sort's
        # check box, then its list of columns, then the filter, each read
        # as what it shows.
        key("shift+Tab")
        descending = wait_for("Shift+Tab reaches the check box 倒序",
                              lambda: next((f for f in [focused(app)] if f is not None
                                            and f.getRole() == pyatspi.ROLE_CHECK_BOX and f.name == "倒序"), None), 5)
        key("space")
        wait_for("Space sorts the other way", lambda: column(0)[0] == "%s.254" % LAB
                 and descending.getState().contains(pyatspi.STATE_CHECKED), 5)
        key("space")
        wait_for("Space again sorts by address again", lambda: column(0)[0] == "%s.1" % LAB, 5)
        key("shift+Tab")
        wait_for("Shift+Tab reaches the sort's list, on 地址",
                 lambda: focused(app) is not None and focused(app).getRole() == pyatspi.ROLE_COMBO_BOX
                 and focused(app).name == "地址", 5)
        key("Down")
        wait_for("Down sorts by state", lambda: focused(app).name == "状态"
                 and column(0)[:len(ANSWERING)] == answering, 5)
        key("Up")
        wait_for("Up sorts by address again", lambda: column(0)[0] == "%s.1" % LAB, 5)
        key("shift+Tab")
        wait_for("Shift+Tab reaches the filter, showing every address",
                 lambda: focused(app) is not None and focused(app).getRole() == pyatspi.ROLE_COMBO_BOX
                 and focused(app).name == "全部地址", 5)
        key("Down")
        wait_for("the filter shows the hosts there now",
                 lambda: focused(app).name == "在线或在场" and cells.nRows == len(ANSWERING)
                 and column(0) == answering, 5)
        key("Tab", "Tab", "Tab", "ctrl+Home", "Down")
        wait_for("the arrows reach the second row",
                 lambda: list(cells.getSelectedRows()) == [1] and cells.getAccessibleAt(1, 0).name == answering[1],
                 5)
        key("Escape")
        wait_for("Escape closes the list, the grid has the focus again",
                 lambda: focused(app) is not None and focused(app).name.startswith("%s.17 " % LAB), 5)
    finally:
        window.terminate()
        window.wait(10)
        wm.terminate()
        wm.wait(10)


if __name__ == "__main__":
    main(sys.argv[1])
