#!/usr/bin/env python3
"""Checks every relative link of the project's Markdown files: the file or
directory it names exists, and an anchor (#...) names a heading of the
file it points into, as the Markdown renderer makes anchors of headings
(lower case, punctuation dropped, blanks as hyphens). Links to the web are
not followed. Also the src of HTML images.

Usage: check_links.py ROOT. Exit status 1, with each broken link named,
when any is broken.
"""
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)|<img [^>]*src=\"([^\"]+)\"")


def slug(heading):
    heading = re.sub(r"<[^>]+>", "", heading).strip().lower()
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")


def anchors(path):
    found = set()
    in_code = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            m = None if in_code else re.match(r"^#{1,6} (.*)$", line.rstrip("\n"))
            if m:
                found.add(slug(m.group(1)))
    return found


def markdown_files(root):
    for top in (root, os.path.join(root, "docs")):
        for name in sorted(os.listdir(top)):
            if name.endswith(".md"):
                yield os.path.join(top, name)


def main():
    root = sys.argv[1]
    broken = []
    checked = 0
    for md in markdown_files(root):
        text = open(md, encoding="utf-8").read()
        text = re.sub(r"```.*?```", "", text, flags=re.S)  # code blocks hold no links
        for m in LINK.finditer(text):
            target = m.group(1) or m.group(2)
            if re.match(r"^[a-z]+:", target):
                continue
            checked += 1
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
            name = os.path.relpath(md, root)
            if not os.path.exists(where):
                broken.append(f"{name}: {target}: no such file")
            elif anchor and (not where.endswith(".md") or anchor not in anchors(where)):
                broken.append(f"{name}: {target}: no such heading")
    for b in broken:
        print("BROKEN", b)
    print(f"{checked} links checked, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
