"""The packet counts of the test networks' nftables table `sodrel_count`,
against what a test expects (for tests/lanhosts.sh and
tests/servicehosts.sh).

check(COUNTED, WANTS): COUNTED is `nft -j list ruleset` saved to a file;
WANTS maps each set's name to {destination: packets}, a destination being
"address" or "address:port", packets a count or a tuple of the counts that
may each be right. Every destination counted or wanted must have exactly
the packets wanted (0 where none are); prints each difference and a summary
line per set, and returns the exit status: 0 when all agree.
"""
import json


def counted(path):
    sets = {}
    with open(path, encoding="utf-8") as f:
        ruleset = json.load(f)["nftables"]
    for item in ruleset:
        s = item.get("set")
        if not s or s.get("table") != "sodrel_count":
            continue
        got = {}
        for e in s.get("elem", []):
            elem = e["elem"]
            key = elem["val"]
            if isinstance(key, dict) and "concat" in key:
                key = ":".join(str(k) for k in key["concat"])
            got[str(key)] = elem["counter"]["packets"]
        sets[s["name"]] = got
    return sets


def allowed(packets):
    return packets if isinstance(packets, tuple) else (packets,)


def check(path, wants):
    sets = counted(path)
    failed = False
    for name, want in wants.items():
        got = sets.get(name, {})
        bad = [k for k in sorted(set(got) | set(want)) if got.get(k, 0) not in allowed(want.get(k, 0))]
        for k in bad:
            print(f"FAILED: {name} to {k}: {got.get(k, 0)}, want {' or '.join(map(str, allowed(want.get(k, 0))))}")
        failed = failed or bool(bad)
        print(f"{name}: {sum(got.values())} packets to {len(got)} destinations" + (", as expected" if not bad else ""))
    return 1 if failed else 0
