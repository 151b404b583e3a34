#!/usr/bin/env python3
"""The watch's network rule where the networks are real: a home router and
a stranger's router with the same address and other cards, one switch away
(tests/homenet.sh, inside tests/labnet.sh). Set up at home, then the
machine carried off or the switch's uplink moved: a scheduled run sweeps
only at home, and what reaches the stranger's router is counted there.

    test_watch_network.py PROGRAM

The program runs as a scheduler runs it (test_commandline.py's Program: no
display, no terminal, a bare environment, no capabilities); the test itself
changes the network around it.
"""
import os
import sqlite3
import subprocess
import sys
import unittest

import test_commandline as cl

HOME = "198.18.9"
ROUTED = "198.18.10"
GATEWAY = "198.18.9.1"
HOME_CARD = "02:00:00:00:aa:01"
STRANGER_CARD = "02:00:00:00:bb:01"
SWITCH = os.environ.get("SODREL_HOMENET_SWITCH", "")
STRANGER = os.environ.get("SODREL_HOMENET_B", "")


def root(*command, pid=None):
    prefix = ["nsenter", "-t", pid, "-n"] if pid else []
    subprocess.run(prefix + list(command), check=True, capture_output=True)


def uplink(to):
    """The switch's uplink to `to` ("a", "b" or None): home0 keeps its carrier."""
    for port in ("upa", "upb"):
        root("ip", "link", "set", port, "nomaster", pid=SWITCH)
    if to:
        root("ip", "link", "set", f"up{to}", "master", "sw0", pid=SWITCH)


def neighbour(state):
    """The gateway's entry in this machine's table: "flushed", or home's card
    in `state` (stale, reachable), as a cache keeps it after a move."""
    subprocess.run(["ip", "neigh", "del", GATEWAY, "dev", "home0"], capture_output=True)
    if state != "flushed":
        root("ip", "neigh", "replace", GATEWAY, "lladdr", HOME_CARD, "dev", "home0", "nud", state)


def vpn(up):
    """An always-on VPN: a default route of lower metric through a device
    that resolves no cards (a tunnel's NOARP, on one end of a veth pair
    whose other end stays here: an ordinary user's /dev/net/tun may be
    root's alone)."""
    subprocess.run(["ip", "link", "del", "vpn0"], capture_output=True)
    if up:
        root("ip", "link", "add", "vpn0", "type", "veth", "peer", "name", "vpn0p")
        root("ip", "link", "set", "vpn0", "arp", "off")
        root("ip", "addr", "add", "10.8.0.2/24", "dev", "vpn0")
        root("ip", "link", "set", "vpn0p", "up")
        root("ip", "link", "set", "vpn0", "up")
        root("ip", "route", "add", "default", "via", "10.8.0.1", "dev", "vpn0", "metric", "50")


def default_route(present):
    subprocess.run(["ip", "route", "del", "default", "via", GATEWAY, "dev", "home0"], capture_output=True)
    if present:
        root("ip", "route", "add", "default", "via", GATEWAY, "dev", "home0", "metric", "600")


class Stranger:
    """What reaches the stranger's router: its counters, zeroed on entry."""

    NAMES = ("arp_requests", "ipv4", "echo_gateway", "echo_other")

    def __enter__(self):
        for name in self.NAMES:
            family = "arp" if name == "arp_requests" else "ip"
            root("nft", "reset", "counter", family, "sodrel_stranger", name, pid=STRANGER)
        return self

    def counts(self):
        got = {}
        for name in self.NAMES:
            family = "arp" if name == "arp_requests" else "ip"
            text = subprocess.run(["nsenter", "-t", STRANGER, "-n", "nft", "list", "counter", family,
                                   "sodrel_stranger", name], check=True, capture_output=True, text=True).stdout
            got[name] = int(text.split("packets ")[1].split()[0])
        return got

    def __exit__(self, *_):
        pass


class WatchNetwork(cl.Program):
    def setUp(self):
        super().setUp()
        # The kernel's own asking left over from a sweep before (three ARP
        # requests an address, a second apart) must not reach the stranger.
        root("ip", "neigh", "flush", "dev", "home0")
        uplink("a")
        vpn(False)
        default_route(True)

    def tearDown(self):
        uplink("a")
        vpn(False)
        default_route(True)
        super().tearDown()

    def query(self, sql):
        if not os.path.exists(self.store()):
            return []
        with sqlite3.connect(f"file:{self.store()}?mode=ro", uri=True) as db:
            return db.execute(sql).fetchall()

    def watch(self, segment=HOME, *more):
        """Sets the watch up (no scheduler here: it is recorded, and the line
        to schedule by hand printed); its status."""
        r = self.run_program("--watch", segment, "--every", "15", *more)
        self.assertIn(r.returncode, (0, 3), r.stderr.decode())
        return r

    def recorded(self, segment=HOME):
        return self.query(f"SELECT own_address, gateway_hardware FROM watches WHERE segment = '{segment}'")

    def scheduled_run(self, segment=HOME):
        return self.run_program("--sweep", segment, "--scheduled")

    def swept(self, segment=HOME):
        return self.query(f"SELECT answered FROM sweeps WHERE segment = '{segment}' ORDER BY id")

    def elsewhere(self, segment=HOME):
        return self.query(f"SELECT count(*) FROM unswept WHERE segment = '{segment}' AND reason = 'elsewhere'")[0][0]

    def assert_set_up_at_home(self, warm=False):
        if warm:
            # The gateway's entry fresh, as after a while on the network.
            root("ping", "-c", "1", "-W", "2", GATEWAY)
        r = self.watch()
        self.assertEqual(self.recorded(), [(1, HOME_CARD)], r.stderr.decode())
        return r

    def test_set_up_proves_the_gateways_card_by_an_exchange_made_then(self):
        cases = [
            # what the table and the routes hold at set-up
            ("the neighbour table empty", lambda: neighbour("flushed")),
            ("the entry stale", lambda: neighbour("stale")),
            ("a VPN's default route of lower metric", lambda: vpn(True)),
        ]
        for what, before in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                before()
                r = self.assert_set_up_at_home()
                lines = r.stderr.decode().splitlines()
                self.assertIn(f"sodrel: {HOME}: recorded every 15 minutes; its network is known by the card "
                              f"{HOME_CARD} of its gateway {GATEWAY}", lines)
                status = self.run_program("--watch", HOME).stdout.decode()
                self.assertIn(f"known by: the card {HOME_CARD} of its gateway, confirmed at each run", status)

    def test_with_no_gateway_to_confirm_set_up_refuses_unless_the_weaker_rule_is_chosen(self):
        # An isolated LAN: this machine has its address there, and no router.
        uplink(None)
        default_route(False)
        r = self.run_program("--watch", HOME, "--every", "15")
        self.assertEqual(r.returncode, 3, r.stderr.decode())
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         f"sodrel: {HOME}: the watch is not set up: no router serves {HOME}.0/24 here, so a "
                         "scheduled run could not tell this network from another that uses the same addresses "
                         "(--by-address knows it by this machine's own address alone)")
        self.assertEqual(self.recorded(), [])
        self.assertIn("watched: no", self.run_program("--watch", HOME).stdout.decode())

        r = self.watch(HOME, "--by-address")
        self.assertEqual(self.recorded(), [(1, None)])
        self.assertIn(f"sodrel: {HOME}: recorded every 15 minutes; its network is known by this machine's own "
                      "address in it alone: any network that uses the same addresses counts as this one",
                      r.stderr.decode().splitlines())
        self.assertIn("known by: this machine's own address in the segment (chosen: any network that uses the "
                      "same addresses counts)", self.run_program("--watch", HOME).stdout.decode())

    def test_away_from_home_a_scheduled_run_sweeps_nothing(self):
        cases = [
            # what the table holds when the run starts, after the move
            ("the uplink moved, home's card cached as stale", "stale"),
            ("the uplink moved, home's card cached as reachable", "reachable"),
            ("a stranger's network, the table empty", "flushed"),
        ]
        for what, entry in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                self.assert_set_up_at_home(warm=True)
                uplink("b")
                neighbour(entry)
                with Stranger() as stranger:
                    r = self.scheduled_run()
                    counts = stranger.counts()
                self.assertEqual((r.returncode, r.stdout), (0, b""), r.stderr.decode())
                self.assertEqual(r.stderr.decode(), f"sodrel: {HOME}: not on its network (its gateway's card is "
                                 f"not {HOME_CARD}): nothing swept, recorded as not swept\n")
                self.assertEqual(self.swept(), [])
                self.assertEqual(self.elsewhere(), 1)
                # At most one exchange with the stranger's gateway, and nothing
                # at all to its other hosts.
                self.assertEqual(counts["echo_other"], 0, counts)
                self.assertLessEqual(counts["echo_gateway"], 1, counts)
                self.assertLessEqual(counts["arp_requests"], 1, counts)
                self.assertEqual(counts["ipv4"], counts["echo_gateway"], counts)

    def test_at_home_a_scheduled_run_sweeps(self):
        cases = [
            ("home's entry expired", lambda: neighbour("flushed")),
            ("home's entry stale", lambda: neighbour("stale")),
            ("a VPN's default route of lower metric up", lambda: vpn(True)),
        ]
        for what, now in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                self.assert_set_up_at_home(warm=True)
                now()
                r = self.scheduled_run()
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""), r.stderr.decode())
                # The gateway, the host beside it and this machine.
                self.assertEqual(self.swept(), [(3,)])
                self.assertEqual(self.elsewhere(), 0)

    def test_a_routed_segment_is_known_by_the_gateway_its_packets_take_and_a_silent_run_succeeds(self):
        # The LAN's own route to it, beside a VPN's default route of lower metric.
        vpn(True)
        root("ip", "route", "add", f"{ROUTED}.0/24", "via", GATEWAY, "dev", "home0")
        self.addCleanup(subprocess.run, ["ip", "route", "del", f"{ROUTED}.0/24"], capture_output=True)
        r = self.watch(ROUTED)
        self.assertEqual(self.recorded(ROUTED), [(0, HOME_CARD)], r.stderr.decode())
        r = self.scheduled_run(ROUTED)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(self.swept(ROUTED), [(0,)])

    def test_a_scheduled_run_that_cannot_write_its_record_fails(self):
        self.assert_set_up_at_home(warm=True)
        # The store's directory on a small file system of its own, filled up
        # while another connection holds the store open.
        data = os.path.join(self.home.name, ".local/share/sodrel")
        subprocess.run(["cp", "-a", data, data + ".kept"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs", data], check=True)
        try:
            subprocess.run(f"cp -a '{data}.kept/.' '{data}/'", shell=True, check=True)
            holder = sqlite3.connect(self.store())
            try:
                holder.execute("SELECT count(*) FROM sweeps").fetchall()
                subprocess.run(f"cat /dev/zero >'{data}/filler' 2>/dev/null", shell=True)
                r = self.scheduled_run()
            finally:
                holder.close()
        finally:
            subprocess.run(["umount", "-l", data], check=True)
        self.assertEqual(r.returncode, 3, r.stderr.decode())
        self.assertEqual(r.stdout, b"")
        self.assertIn("历史记录无法写入", r.stderr.decode())


if __name__ == "__main__":
    cl.PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not (SWITCH and STRANGER):
        sys.exit("test_watch_network.py runs under tests/homenet.sh")
    unittest.main(verbosity=2)
