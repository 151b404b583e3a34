#!/usr/bin/env python3
"""The layout generator for Windows (res/ui2win32.py) against the real layout
and against layouts it must refuse: a class or property it does not
translate, or a value the Win32 controls are not built with, fails the
build with a message that names it; nothing is dropped in silence.

    test_ui2win32.py res/ui2win32.py res/unit1.ui
"""
import os
import subprocess
import sys
import tempfile

generator, layout = sys.argv[1], sys.argv[2]
with open(layout, encoding="utf-8") as f:
    original = f.read()

LABEL = '<widget class="win::TLabel" name="Label1">'
CASES = [
    # (what, replace this, with this, message expected; None: must succeed)
    ("the layout as it is", "", "", None),
    ("a property it does not know", LABEL,
     LABEL + '<property name="sizePolicy"><sizepolicy hsizetype="Fixed" vsizetype="Fixed"/></property>',
     "Label1: property 'sizePolicy' of win::TLabel is not translated"),
    ("a value the track bar is not built with", "<enum>Qt::Horizontal</enum>", "<enum>Qt::Vertical</enum>",
     "TrackBar1: orientation Qt::Vertical is not translated (only Qt::Horizontal)"),
    ("a class it does not know", LABEL, LABEL.replace("win::TLabel", "win::TCheckBox"),
     "Label1: class win::TCheckBox is not translated"),
    ("a glyph it does not know", "<string>abort</string>", "<string>help</string>",
     "btnStop: glyph 'help' is not translated"),
    ("a tile host with a frame", "<enum>QFrame::NoFrame</enum>", "<enum>QFrame::Box</enum>",
     "pnl: frameShape QFrame::Box is not translated (only QFrame::NoFrame)"),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    for what, old, new, message in CASES:
        assert old in original, what
        source = os.path.join(work, "unit1.ui")
        with open(source, "w", encoding="utf-8") as f:
            f.write(original.replace(old, new, 1) if old else original)
        target = os.path.join(work, "ui_unit1.h")
        run = subprocess.run([sys.executable, generator, source, target], capture_output=True, text=True)
        if message is None:
            ok = run.returncode == 0 and "TrackBar1->SetPageStep(1);" in open(target, encoding="utf-8").read()
        else:
            ok = run.returncode != 0 and message in run.stderr
        print("%s: %s%s" % ("ok" if ok else "FAILED", what, "" if ok else " (exit %d: %s)" % (run.returncode, run.stderr.strip())))
        failures += not ok
print("%d passed, %d failed" % (len(CASES) - failures, failures))
sys.exit(1 if failures else 0)
