#!/usr/bin/env python3
"""Reads the Windows build's names off its files, on any machine: what a
32-bit run under Wine would otherwise be the first to show.

    check_exports.py ARCH BIN_DIR WINE_DLL_DIR [SOURCE_DIR]

ARCH is x86 or x86_64; BIN_DIR the build's bin/; WINE_DLL_DIR Wine's own
DLLs of that architecture (i386-windows/ or x86_64-windows/), which are PE
files whatever the kernel runs. It checks that
  - the icmp.dll stand-ins export plain names (no stdcall decoration) that
    the system's icmp.dll exports too: every entry but IcmpSendEcho in
    stub/, every entry in nohandle/;
  - every name the sources look up at run time (GetProcAddress) is one the
    named system DLL exports, spelled the same;
  - every name each program and DLL imports, by name, is exported by Wine's
    DLL of the same architecture.
Prints one line a finding; exits 1 if any check fails.
"""
import os
import re
import subprocess
import sys

ENTRIES = {"IcmpCreateFile", "IcmpCloseHandle", "IcmpSendEcho"}

# Every name our sources hand to GetProcAddress, by the DLL it is asked of.
RUN_TIME_LOOKUPS = {
    "icmp.dll": ENTRIES,
    "user32.dll": {"GetDpiForWindow"},
    "iphlpapi.dll": {"GetIpNetEntry2", "ResolveIpNetEntry2"},
    "ntdll.dll": {"wine_get_version"},
}
# Not in Wine's iphlpapi.dll, which resolves no neighbour: GetIpNetEntry2 is
# asked for only where Wine is not (hostinfo.cpp), ResolveIpNetEntry2 is
# looked for and found missing there (network.cpp: no card can be proven
# under Wine). Windows' own has exported both under these names since Vista.
NOT_ASKED_OF_WINE = {"GetIpNetEntry2", "ResolveIpNetEntry2"}
# Asked for by tests to see them missing: a name no DLL has, and one only
# Wine's own icmp.dll has (to tell it from the stand-ins).
ABSENT_ON_PURPOSE = {"NoSuchEntry", "do_echo_req"}

TRIPLET = {"x86": "i686-w64-mingw32", "x86_64": "x86_64-w64-mingw32"}
FORMAT = {"x86": "pei-i386", "x86_64": "pei-x86-64"}


def objdump(arch, path):
    out = subprocess.run([TRIPLET[arch] + "-objdump", "-p", path], check=True, capture_output=True, text=True)
    return out.stdout


def file_format(arch, path):
    out = subprocess.run([TRIPLET[arch] + "-objdump", "-f", path], check=True, capture_output=True, text=True)
    m = re.search(r"file format (\S+)", out.stdout)
    return m.group(1) if m else ""


def exports(text):
    """The names in a PE file's export name table."""
    names = set()
    inside = False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            inside = True
            continue
        if inside:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if not m:
                break
            names.add(m.group(1))
    return names


def imports(text):
    """{dll (lower case): names imported by name} of a PE file."""
    table = {}
    dll = None
    for line in text.splitlines():
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table.setdefault(dll, set())
            continue
        if dll is None:
            continue
        if not line.strip():
            dll = None
            continue
        # "vma:  Hint/Ord Member-Name Bound-To" heads the list; each entry is
        # "<vma> <hint> <name>"; one by ordinal only has no name.
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)", line)
        if m and not line.strip().startswith("vma:"):
            table[dll].add(m.group(1))
    return table


def source_lookups(source_dir):
    """Every string literal handed to GetProcAddress in src/ and tests/."""
    found = set()
    for top in ("src", "tests"):
        for root, _, files in os.walk(os.path.join(source_dir, top)):
            for f in files:
                if f.endswith((".cpp", ".h")):
                    with open(os.path.join(root, f), encoding="utf-8") as text:
                        body = text.read()
                    found |= set(re.findall(r'GetProcAddress\([^;]*?,\s*"(\w+)"\)', body, re.S))
    return found


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    arch, bin_dir, wine_dir = sys.argv[1:4]
    source_dir = sys.argv[4] if len(sys.argv) == 5 else os.path.join(os.path.dirname(__file__), "..", "..")
    failures = []

    def check(ok, what):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            failures.append(what)

    wine_exports = {}

    def wine_dll(name):
        if name not in wine_exports:
            path = os.path.join(wine_dir, name)
            wine_exports[name] = exports(objdump(arch, path)) if os.path.exists(path) else None
        return wine_exports[name]

    system_icmp = wine_dll("icmp.dll")
    check(system_icmp is not None and ENTRIES <= system_icmp,
          f"Wine's {arch} icmp.dll exports {', '.join(sorted(ENTRIES))}")

    stand_ins = {"stub": ENTRIES - {"IcmpSendEcho"}, "nohandle": ENTRIES}
    for folder, expected in stand_ins.items():
        path = os.path.join(bin_dir, folder, "icmp.dll")
        if not os.path.exists(path):
            check(False, f"{path} is built")
            continue
        check(file_format(arch, path) == FORMAT[arch], f"{folder}/icmp.dll is {FORMAT[arch]}")
        names = exports(objdump(arch, path))
        check(names == expected,
              f"{folder}/icmp.dll exports exactly {sorted(expected)} (it exports {sorted(names)})")
        check(system_icmp is not None and names <= system_icmp,
              f"{folder}/icmp.dll's names are the system icmp.dll's, undecorated")

    looked_up = source_lookups(source_dir) - ABSENT_ON_PURPOSE
    listed = set().union(*RUN_TIME_LOOKUPS.values())
    check(looked_up == listed,
          f"the names the sources look up at run time are those this check knows: {sorted(looked_up)}")
    for dll, names in RUN_TIME_LOOKUPS.items():
        have = wine_dll(dll)
        for n in sorted(names - NOT_ASKED_OF_WINE):
            check(have is not None and n in have, f"Wine's {arch} {dll} exports {n}")

    programs = sorted(f for f in os.listdir(bin_dir) if f.endswith((".exe", ".dll", ".com")))
    check(bool(programs), f"{bin_dir} holds programs")
    for f in programs:
        path = os.path.join(bin_dir, f)
        check(file_format(arch, path) == FORMAT[arch], f"{f} is {FORMAT[arch]}")
        missing = []
        for dll, names in sorted(imports(objdump(arch, path)).items()):
            have = wine_dll(dll)
            if have is None:
                missing.append(f"{dll} (not a DLL Wine has)")
                continue
            missing += [f"{dll}!{n}" for n in sorted(names - have)]
        check(not missing, f"every name {f} imports is exported by Wine's {arch} DLLs"
              + (f": missing {', '.join(missing)}" if missing else ""))

    print(f"{arch}: {len(failures)} failed" if failures else f"{arch}: the names are right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
