#!/usr/bin/env python3
"""Turns the window's layout (res/unit1.ui, the one description of it) into
the C++ that builds the same window from the Windows back-end's controls:

    ui2win32.py unit1.ui glyphs.def ui_unit1.h

The output has the shape uic gives the Qt build (namespace Ui, a class named
after the form with one pointer per control and setupUi(form)), so unit1
builds on both systems unchanged. Every property becomes one call of the
back-end's TLayout. Positions become the form's client coordinates: a group
box's children are placed over it, not inside it, as Win32 group boxes hold
no children.

Strict: a class, a property or a value that has no translation below fails
the build, naming it; nothing of the layout is dropped in silence. Glyph
names come from the one list of them (platform/ui/glyphs.def); the status
panels' description is passed as it stands, and both back-ends read it with
the same parser (ParsePanelSpec).
"""
import re
import sys
import xml.etree.ElementTree as ET

# Every class the layout may use and every property each may carry.
CLASSES = {
    "win::TForm": {"geometry", "windowTitle"},
    "win::TGroupBox": {"geometry", "title"},
    "win::TLabel": {"geometry", "text"},
    "win::TEdit": {"geometry", "text", "accessibleName"},
    "win::TButton": {"geometry", "text", "enabled", "default", "glyph"},
    "win::TTrackBar": {"geometry", "maximum", "pageStep", "tickInterval", "orientation", "tickPosition",
                       "focusPolicy", "accessibleName"},
    "win::TTileHost": {"geometry", "frameShape", "focusPolicy", "accessibleName"},
    "win::TStatusBar": {"geometry", "panels"},
}

# Enumerated properties: each value the Win32 controls can show, and the
# TLayout call that shows it. Any other value fails.
ENUMS = {
    "orientation": {"Qt::Horizontal": "SetHorizontal(%s, true)", "Qt::Vertical": "SetHorizontal(%s, false)"},
    "tickPosition": {"QSlider::TicksBelow": "SetTicksBelow(%s, true)",
                     "QSlider::TicksAbove": "SetTicksBelow(%s, false)"},
    "focusPolicy": {"Qt::StrongFocus": "SetTabStop(%s, true)", "Qt::TabFocus": "SetTabStop(%s, true)",
                    "Qt::NoFocus": "SetTabStop(%s, false)"},
    "frameShape": {"QFrame::NoFrame": "SetFramed(%s, false)", "QFrame::Box": "SetFramed(%s, true)"},
}

# Numbers and flags: the TLayout call each becomes.
NUMBERS = {"maximum": "SetMax", "pageStep": "SetPageStep", "tickInterval": "SetTickInterval"}
FLAGS = {"enabled": "SetEnabled", "default": "SetDefault"}


class LayoutError(Exception):
    pass


def read_glyphs(path):
    """Layout name -> TGlyph enumerator, from glyphs.def."""
    with open(path, encoding="utf-8") as f:
        return {name: glyph for glyph, name in re.findall(r'^SODREL_GLYPH\((\w+), "([^"]*)"\)', f.read(), re.M)}


def cpp_string(text):
    """A C++ literal of the text, UTF-8 as it stands (the compiler reads the
    file as UTF-8)."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def value_of(p, kind):
    node = p.find(kind)
    if node is None:
        raise LayoutError("property '%s' is not a %s" % (p.get("name"), kind))
    return node.text or ""


def translate(widget, target, glyphs):
    """The TLayout calls for `widget`'s properties (its geometry aside)."""
    cls, name = widget.get("class"), widget.get("name")
    if cls not in CLASSES:
        raise LayoutError("%s: class %s is not translated" % (name, cls))
    calls = []
    for p in widget.findall("property"):
        key = p.get("name")
        if key not in CLASSES[cls]:
            raise LayoutError("%s: property '%s' of %s is not translated" % (name, key, cls))
        if key == "geometry":
            continue
        if key in ENUMS:
            value = value_of(p, "enum")
            if value not in ENUMS[key]:
                raise LayoutError("%s: %s %s is not translated (only %s)"
                                  % (name, key, value, ", ".join(sorted(ENUMS[key]))))
            calls.append(ENUMS[key][value] % target)
        elif key in NUMBERS:
            calls.append("%s(%s, %d)" % (NUMBERS[key], target, int(value_of(p, "number"))))
        elif key in FLAGS:
            calls.append("%s(%s, %s)" % (FLAGS[key], target, value_of(p, "bool")))
        elif key == "glyph":
            glyph = value_of(p, "string")
            if glyph not in glyphs:
                raise LayoutError("%s: glyph '%s' is not translated" % (name, glyph))
            calls.append("SetGlyph(%s, win::TGlyph::%s)" % (target, glyphs[glyph]))
        elif key == "panels":
            lines = [cpp_string(s.text or "") for s in p.find("stringlist").findall("string")]
            calls.append("SetPanelLayout(%s, {%s})" % (target, ", ".join(lines)))
        elif key == "text" and cls == "win::TEdit":
            calls.append("SetText(%s, %s)" % (target, cpp_string(value_of(p, "string"))))
        elif key in ("text", "title"):
            calls.append("SetCaption(%s, %s)" % (target, cpp_string(value_of(p, "string"))))
        elif key == "accessibleName":
            calls.append("SetAccessibleName(%s, %s)" % (target, cpp_string(value_of(p, "string"))))
        elif key == "windowTitle":
            calls.append("SetCaption(%s)" % cpp_string(value_of(p, "string")))
    return calls


def rect_of(widget):
    r = widget.find("property[@name='geometry']/rect")
    if r is None:
        raise LayoutError("%s: no geometry" % widget.get("name"))
    return [int(r.find(k).text) for k in ("x", "y", "width", "height")]


def main(source, glyph_list, target):
    glyphs = read_glyphs(glyph_list)
    root = ET.parse(source).getroot()
    form = root.find("widget")
    members, body = [], []

    _, _, width, height = rect_of(form)
    body.append("layout.SetClientSize(%d, %d);" % (width, height))
    body += ["layout.%s;" % c for c in translate(form, "form", glyphs)]

    def walk(widget, ox, oy):
        for child in widget.findall("widget"):
            cls, name = child.get("class"), child.get("name")
            calls = translate(child, name, glyphs)
            members.append("%s* %s = nullptr;" % (cls, name))
            x, y, w, h = rect_of(child)
            x, y = ox + x, oy + y
            body.append('%s = layout.Add<%s>("%s", win::TRect{%d, %d, %d, %d});' % (name, cls, name, x, y, w, h))
            body.extend("layout.%s;" % c for c in calls)
            walk(child, x, y)

    walk(form, 0, 0)

    tabs = root.find("tabstops")
    if tabs is not None:
        body.append("layout.SetTabOrder({%s});" % ", ".join(t.text for t in tabs.findall("tabstop")))

    with open(target, "w", encoding="utf-8") as f:
        f.write("// Generated by tools/ui2win32.py from %s; do not edit.\n" % source.split("/")[-1])
        f.write("#pragma once\n\n#include \"controls_impl.h\"\n\nnamespace Ui {\n\n")
        f.write("class %s {\npublic:\n" % root.find("class").text)
        for m in members:
            f.write("    %s\n" % m)
        f.write("\n    void setupUi(win::TForm* form) {\n        win::TLayout layout(form);\n")
        for line in body:
            f.write("        %s\n" % line)
        f.write("    }\n};\n\n}  // namespace Ui\n")


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3])
    except (LayoutError, ValueError) as e:
        sys.exit("ui2win32.py: %s: %s" % (sys.argv[1], e))
