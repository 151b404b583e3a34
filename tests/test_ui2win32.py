#!/usr/bin/env python3
"""The layout generator for Windows (tools/ui2win32.py) against the real
layout, against layouts whose values it must carry into the Win32 window,
and against layouts it must refuse: a class, property or value it does not
translate fails the build with a message that names it; nothing is dropped
in silence.

    test_ui2win32.py tools/ui2win32.py res/unit1.ui src/platform/ui/glyphs.def
"""
import os
import subprocess
import sys
import tempfile

generator, layout, glyphs = sys.argv[1], sys.argv[2], sys.argv[3]
with open(layout, encoding="utf-8") as f:
    original = f.read()

LABEL = '<widget class="win::TLabel" name="Label1">'
CASES = [
    # (what, replace this, with this, expected: the generated code holds this
    # line, or the failure names this)
    ("the layout as it is", "", "", "layout.SetPageStep(TrackBar1, 1);"),
    ("the track bar's ticks as the layout sets them", "", "", "layout.SetTicksBelow(TrackBar1, true);"),
    ("a vertical track bar is carried, not hard-coded", "<enum>Qt::Horizontal</enum>", "<enum>Qt::Vertical</enum>",
     "layout.SetHorizontal(TrackBar1, false);"),
    ("a framed tile host is carried", "<enum>QFrame::NoFrame</enum>", "<enum>QFrame::Box</enum>",
     "layout.SetFramed(pnl, true);"),
    ("the glyph by its name in the one list", "", "", "layout.SetGlyph(btnStop, win::TGlyph::Abort);"),
    ("the grid takes the focus in its turn, last", "", "", "layout.SetTabOrder({Btnping, edtIp, btnStop, TrackBar1, pnl});"),
    ("the grid's name for screen readers", "", "", 'layout.SetAccessibleName(pnl, "主机");'),
    ("a property it does not know", LABEL,
     LABEL + '<property name="sizePolicy"><sizepolicy hsizetype="Fixed" vsizetype="Fixed"/></property>',
     "error: Label1: property 'sizePolicy' of win::TLabel is not translated"),
    ("a value the Win32 track bar cannot show", "<enum>QSlider::TicksBelow</enum>",
     "<enum>QSlider::TicksBothSides</enum>", "error: TrackBar1: tickPosition QSlider::TicksBothSides is not translated"),
    ("a class it does not know", LABEL, LABEL.replace("win::TLabel", "win::TCheckBox"),
     "error: Label1: class win::TCheckBox is not translated"),
    ("a glyph it does not know", "<string>abort</string>", "<string>help</string>",
     "error: btnStop: glyph 'help' is not translated"),
    ("a frame the tile host cannot draw", "<enum>QFrame::NoFrame</enum>", "<enum>QFrame::Panel</enum>",
     "error: pnl: frameShape QFrame::Panel is not translated"),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    for what, old, new, expected in CASES:
        assert old in original, what
        source = os.path.join(work, "unit1.ui")
        with open(source, "w", encoding="utf-8") as f:
            f.write(original.replace(old, new, 1) if old else original)
        target = os.path.join(work, "ui_unit1.h")
        run = subprocess.run([sys.executable, generator, source, glyphs, target], capture_output=True, text=True)
        if expected.startswith("error: "):
            ok = run.returncode != 0 and expected[len("error: "):] in run.stderr
        else:
            ok = run.returncode == 0 and expected in open(target, encoding="utf-8").read()
        print("%s: %s%s" % ("ok" if ok else "FAILED", what, "" if ok else " (exit %d: %s)" % (run.returncode, run.stderr.strip())))
        failures += not ok
print("%d passed, %d failed" % (len(CASES) - failures, failures))
sys.exit(1 if failures else 0)
