#!/usr/bin/env python3
"""Print, in deb822 form, the source-package entries (deb-src) matching the
Debian package entries this machine's apt already has, for a private apt
run that fetches a source package: apt's own configuration stays as it is,
and no host is named here, only read from there.

An entry is Debian's when it is for this release (its suite is the
codename from /etc/os-release, or that codename and a suffix such as
-updates or -security) and it is signed by Debian's archive keys (no
Signed-By of its own, or a keyring of Debian's in /usr/share/keyrings).

    tools/debian-source-list.py [APT_ETC]   (default /etc/apt)
"""
import glob
import os
import sys


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME":
                return value.strip('"')
    sys.exit("debian-source-list: /etc/os-release names no codename")


def debians(suites, signed_by, release):
    ours = all(s == release or s.startswith(release + "-") for s in suites)
    keys = not signed_by or os.path.basename(signed_by).startswith("debian-")
    return bool(suites) and ours and keys


def from_deb822(path, release):
    with open(path, encoding="utf-8") as f:
        stanzas = f.read().split("\n\n")
    for stanza in stanzas:
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            key, _, value = line.partition(":")
            fields[key.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        suites = fields.get("suites", "").split()
        if debians(suites, fields.get("signed-by", ""), release):
            yield fields["uris"], suites, fields.get("components", "").split(), fields.get("signed-by", "")


def from_one_line(path, release):
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words or words[0] != "deb":
                continue
            words = words[1:]
            signed_by = ""
            if words and words[0].startswith("["):
                options = []
                while words:
                    options.append(words.pop(0))
                    if options[-1].endswith("]"):
                        break
                for option in " ".join(options).strip("[]").split():
                    if option.startswith("signed-by="):
                        signed_by = option.split("=", 1)[1]
            if len(words) >= 2 and debians([words[1]], signed_by, release):
                yield words[0], [words[1]], words[2:], signed_by


def main():
    etc = sys.argv[1] if len(sys.argv) > 1 else "/etc/apt"
    release = codename()
    entries = []
    for path in sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.sources"))):
        entries.extend(from_deb822(path, release))
    for path in [os.path.join(etc, "sources.list")] + sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.list"))):
        if os.path.exists(path):
            entries.extend(from_one_line(path, release))
    if not entries:
        sys.exit("debian-source-list: no Debian entry for %s in %s" % (release, etc))
    for uris, suites, components, signed_by in entries:
        print("Types: deb-src")
        print("URIs: " + uris)
        print("Suites: " + " ".join(suites))
        print("Components: " + " ".join(components))
        if signed_by:
            print("Signed-By: " + signed_by)
        print()


main()
