#!/usr/bin/env python3
"""Turns the window's layout (res/unit1.ui, the one description of it) into
the C++ that builds the same window from the Windows back-end's controls:

    ui2win32.py unit1.ui ui_unit1.h

The output has the shape uic gives the Qt build (namespace Ui, a class named
after the form with one pointer per control and setupUi(form)), so unit1
builds on both systems unchanged. Positions become the form's client
coordinates: a group box's children are placed over it, not inside it, as
Win32 group boxes hold no children.
"""
import sys
import xml.etree.ElementTree as ET

# Every class the layout may use and every property each may carry. Any
# other class or property fails the build: nothing of the layout is dropped
# in silence. Properties with a fixed value are the ones the Win32 controls
# are built with; another value fails too.
CLASSES = {
    "win::TForm": {"geometry", "windowTitle"},
    "win::TGroupBox": {"geometry", "title"},
    "win::TLabel": {"geometry", "text"},
    "win::TEdit": {"geometry", "text"},
    "win::TButton": {"geometry", "text", "enabled", "default", "glyph"},
    "win::TTrackBar": {"geometry", "maximum", "pageStep", "tickInterval", "orientation", "tickPosition",
                       "focusPolicy"},
    "win::TTileHost": {"geometry", "frameShape"},
    "win::TStatusBar": {"geometry", "panels"},
}
FIXED = {
    # The track bar is a horizontal one with its ticks below, and takes the
    # focus by Tab and by click; the tile host has no frame.
    "orientation": "Qt::Horizontal",
    "tickPosition": "QSlider::TicksBelow",
    "focusPolicy": "Qt::StrongFocus",
    "frameShape": "QFrame::NoFrame",
}
GLYPHS = {"ok": "Ok", "abort": "Abort"}


class LayoutError(Exception):
    pass


def check(widget):
    """Fails on a class or property this generator does not translate."""
    cls, name = widget.get("class"), widget.get("name")
    if cls not in CLASSES:
        raise LayoutError("%s: class %s is not translated" % (name, cls))
    for p in widget.findall("property"):
        key = p.get("name")
        if key not in CLASSES[cls]:
            raise LayoutError("%s: property '%s' of %s is not translated" % (name, key, cls))
        if key in FIXED:
            value = p.find("enum").text if p.find("enum") is not None else None
            if value != FIXED[key]:
                raise LayoutError("%s: %s %s is not translated (only %s)" % (name, key, value, FIXED[key]))
        if key == "glyph" and (p.find("string").text or "") not in GLYPHS:
            raise LayoutError("%s: glyph '%s' is not translated" % (name, p.find("string").text))


def cpp_string(text):
    """A C++ literal of the text, UTF-8 as it stands (the compiler reads the
    file as UTF-8)."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def prop(widget, name):
    for p in widget.findall("property"):
        if p.get("name") == name:
            return p
    return None


def text_of(widget, name):
    p = prop(widget, name)
    if p is None:
        return None
    s = p.find("string")
    return (s.text or "") if s is not None else None


def main(source, target):
    root = ET.parse(source).getroot()
    form = root.find("widget")
    check(form)
    members, body = [], []

    rect = prop(form, "geometry").find("rect")
    body.append("form->SetClientSize(%s, %s);" % (rect.find("width").text, rect.find("height").text))
    title = text_of(form, "windowTitle")
    if title is not None:
        body.append("form->SetCaption(%s);" % cpp_string(title))

    def walk(widget, parent_expr, ox, oy):
        for child in widget.findall("widget"):
            check(child)
            cls, name = child.get("class"), child.get("name")
            members.append("%s* %s = nullptr;" % (cls, name))
            r = prop(child, "geometry").find("rect")
            x, y = ox + int(r.find("x").text), oy + int(r.find("y").text)
            w, h = int(r.find("width").text), int(r.find("height").text)
            body.append('%s = form->Add<%s>("%s", win::TRect{%d, %d, %d, %d});' % (name, cls, name, x, y, w, h))
            for key, setter in (("title", "SetCaption"), ("text", "SetCaption")):
                t = text_of(child, key)
                if t is not None and cls != "win::TEdit":
                    body.append("%s->%s(%s);" % (name, setter, cpp_string(t)))
                elif t is not None:
                    body.append("%s->SetText(%s);" % (name, cpp_string(t)))
            enabled = prop(child, "enabled")
            if enabled is not None and enabled.find("bool").text == "false":
                body.append("%s->SetEnabled(false);" % name)
            default = prop(child, "default")
            if default is not None and default.find("bool").text == "true":
                body.append("%s->SetDefault(true);" % name)
            glyph = text_of(child, "glyph")
            if glyph:
                body.append("%s->SetGlyph(win::TGlyph::%s);" % (name, GLYPHS[glyph]))
            for key, setter in (("maximum", "SetMax"), ("pageStep", "SetPageStep"), ("tickInterval", "SetTickInterval")):
                number = prop(child, key)
                if number is not None:
                    body.append("%s->%s(%s);" % (name, setter, number.find("number").text))
            panels = prop(child, "panels")
            if panels is not None:
                lines = [cpp_string(s.text or "") for s in panels.find("stringlist").findall("string")]
                body.append("%s->SetPanelLayout({%s});" % (name, ", ".join(lines)))
            walk(child, name, x, y)

    walk(form, "form", 0, 0)

    tabs = root.find("tabstops")
    if tabs is not None:
        body.append("form->SetTabOrder({%s});" % ", ".join(t.text for t in tabs.findall("tabstop")))

    with open(target, "w", encoding="utf-8") as f:
        f.write("// Generated by res/ui2win32.py from %s; do not edit.\n" % source.split("/")[-1])
        f.write("#pragma once\n\n#include \"platform/controls.h\"\n\nnamespace Ui {\n\n")
        f.write("class %s {\npublic:\n" % root.find("class").text)
        for m in members:
            f.write("    %s\n" % m)
        f.write("\n    void setupUi(win::TForm* form) {\n")
        for line in body:
            f.write("        %s\n" % line)
        f.write("    }\n};\n\n}  // namespace Ui\n")


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except LayoutError as e:
        sys.exit("ui2win32.py: %s: %s" % (sys.argv[1], e))
