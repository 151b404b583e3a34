#!/usr/bin/env python3
"""The watch as an ordinary user has it: set up from the command line, run
by the user's own systemd manager (Debian's, started by tests/usermanager.sh
in namespaces of its own), at home on tests/homenet.sh's network (inside
tests/labnet.sh), whose switch's uplink the test moves to a stranger's.

    test_watch.py PROGRAM

The program's files are copied into a directory of the user's, as an
installed program would be: the build tree may be closed to that user.
"""
import fcntl
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import unittest

import test_commandline as cl
import test_watch_network as net

PROGRAM = ""
SEGMENT = net.HOME
HOME_CARD = net.HOME_CARD
UNIT = f"sodrel-watch-{SEGMENT}"
UID = int(os.environ.get("SODREL_TEST_UID", "-1"))
HOME = os.environ.get("SODREL_TEST_HOME", "")


def root(*command):
    subprocess.run(list(command), check=True, capture_output=True)


class Counter:
    """IPv4 packets this namespace sends anywhere but its loopback (the
    program speaks no IPv6; the links' own neighbour discovery does)."""

    def __enter__(self):
        subprocess.run(["nft", "delete", "table", "inet", "sodrel_watch"], capture_output=True)
        root("nft", "add", "table", "inet", "sodrel_watch")
        root("nft", "add", "chain", "inet", "sodrel_watch", "out", "{ type filter hook output priority 0 ; }")
        root("nft", "add", "rule", "inet", "sodrel_watch", "out", "oifname", "!=", "lo", "meta", "nfproto", "ipv4",
             "counter")
        return self

    def packets(self):
        text = subprocess.run(["nft", "list", "chain", "inet", "sodrel_watch", "out"], check=True,
                              capture_output=True, text=True).stdout
        return int(text.split("counter packets ")[1].split()[0])

    def __exit__(self, *_):
        subprocess.run(["nft", "delete", "table", "inet", "sodrel_watch"], capture_output=True)


PACKAGE_UNITS = "/usr/lib/systemd/user"
PACKAGE_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "systemd")


class PackageUnits:
    """The package's watch units for `program`, made from its sources as the
    build makes them, installed in PACKAGE_UNITS over the machine's own
    (a copy of them beside ours, mounted in this mount namespace alone)."""

    def __init__(self, program):
        self.program = program
        self.dir = os.path.join(HOME, ".package-units")
        self.mounted = False

    def __enter__(self):
        shutil.copytree(PACKAGE_UNITS, self.dir, symlinks=True)
        def source(name):
            with open(os.path.join(PACKAGE_SOURCES, name)) as f:
                return f.read()
        units = {"sodrel-watch@.service": source("sodrel-watch@.service.in")}
        for every in (5, 15, 60):
            units[f"sodrel-watch-{every}@.timer"] = source("sodrel-watch-N@.timer.in").replace("@SODREL_EVERY@",
                                                                                              str(every))
        for name, text in units.items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text.replace("@SODREL_PROGRAM@", self.program))
        root("mount", "--bind", self.dir, PACKAGE_UNITS)
        self.mounted = True
        return self

    def remove(self):
        for name in os.listdir(self.dir):
            if name.startswith("sodrel-watch"):
                os.unlink(os.path.join(self.dir, name))

    def __exit__(self, *_):
        if self.mounted:
            subprocess.run(["umount", PACKAGE_UNITS], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


class Watch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = os.path.join(HOME, "opt", "sodrel")
        os.makedirs(cls.bin)
        source = os.path.dirname(PROGRAM)
        for name in ("sodrel", "libsodrel_services.so", "libicmp.so"):
            shutil.copy2(os.path.join(source, name), cls.bin)
        for dirpath, _, files in os.walk(os.path.join(HOME, "opt")):
            os.chown(dirpath, UID, UID)
            for f in files:
                os.chown(os.path.join(dirpath, f), UID, UID)
        cls.program = os.path.join(cls.bin, "sodrel")

    def setUp(self):
        root("ip", "neigh", "flush", "dev", "home0")
        net.uplink("a")

    def tearDown(self):
        self.sodrel("--watch", SEGMENT, "--off")
        shutil.rmtree(os.path.join(HOME, ".local", "share", "sodrel"), ignore_errors=True)

    def env(self, manager=True):
        tools = {k: v for k, v in os.environ.items() if k in cl.SANITIZER_OPTIONS}
        env = {"PATH": "/usr/bin:/bin", "HOME": HOME, **tools}
        if manager:
            env["XDG_RUNTIME_DIR"] = f"/run/user/{UID}"
        return env

    def user(self, *command, manager=True):
        as_user = ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", *cl.AS_USER[1:]]
        return subprocess.run(as_user + list(command), env=self.env(manager), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def sodrel(self, *args, manager=True):
        return self.user(self.program, *args, manager=manager)

    def systemctl(self, *args):
        return self.user("/usr/bin/systemctl", "--user", *args)

    def show(self, unit, prop):
        return self.systemctl("show", "-p", prop, "--value", unit).stdout.strip()

    def store(self, sql):
        path = os.path.join(HOME, ".local/share/sodrel/hosts.sqlite")
        if not os.path.exists(path):
            return []
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return db.execute(sql).fetchall()

    def sweeps(self):
        return self.store(f"SELECT answered_hosts FROM sweeps WHERE segment = '{SEGMENT}' ORDER BY id")

    def assert_swept_by_the_scheduler(self):
        """Starts the service as the timer does, and checks it ended well."""
        r = self.systemctl("start", f"{UNIT}.service")
        self.assertEqual(r.returncode, 0, r.stderr + self.user("/usr/bin/journalctl", "--user", "-n", "20").stdout)
        self.assertEqual(self.show(f"{UNIT}.service", "Result"), "success")
        self.assertEqual(self.show(f"{UNIT}.service", "ExecMainStatus"), "0")

    def units(self):
        return sorted(f for f in os.listdir(os.path.join(HOME, ".config/systemd/user"))
                      if f.startswith("sodrel")) if os.path.isdir(os.path.join(HOME, ".config/systemd/user")) else []

    def set_up(self, every, segment=SEGMENT):
        r = self.sodrel("--watch", segment, "--every", str(every))
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertEqual(r.stderr, f"sodrel: {segment}: recorded every {every} minutes; its network is known by the "
                                   f"card {HOME_CARD} of its gateway {net.GATEWAY}\n")

    def test_set_up_changed_and_taken_down_through_the_users_manager(self):
        self.set_up(15)
        self.assertEqual(self.units(), [f"{UNIT}.service", f"{UNIT}.timer"])
        self.assertEqual(self.show(f"{UNIT}.timer", "ActiveState"), "active")
        self.assertEqual(self.show(f"{UNIT}.timer", "UnitFileState"), "enabled")
        self.assertIn("OnUnitActiveUSec=15min", self.show(f"{UNIT}.timer", "TimersMonotonic"))
        self.assertIn(f" argv[]={self.program} --sweep {SEGMENT} --scheduled ;",
                      self.show(f"{UNIT}.service", "ExecStart"))
        verify = self.user("/usr/bin/systemd-analyze", "--user", "verify",
                           os.path.join(HOME, ".config/systemd/user", f"{UNIT}.timer"))
        self.assertEqual(verify.returncode, 0, verify.stderr)
        status = self.sodrel("--watch", SEGMENT).stdout
        self.assertIn("watched: every 15 minutes, since ", status)
        self.assertIn(f"known by: the card {HOME_CARD} of its gateway, confirmed at each run", status)
        self.assertIn("scheduled: every 15 minutes", status)
        self.assertIn("last sweep: none", status)

        # The scheduler's run: no display, no terminal, the manager's bare
        # environment, its own working directory.
        self.assert_swept_by_the_scheduler()
        self.assertEqual(len(self.sweeps()), 1)
        answered = self.sweeps()[0][0]
        # The gateway, the host beside it, and this machine's own address.
        self.assertEqual([n for n in range(256) if answered[n // 8] >> (n % 8) & 1], [1, 50, 100])
        self.assertNotIn("last sweep: none", self.sodrel("--watch", SEGMENT).stdout)

        r = self.sodrel("--watch", SEGMENT, "--every", "5")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("OnUnitActiveUSec=5min", self.show(f"{UNIT}.timer", "TimersMonotonic"))
        self.assertEqual(self.show(f"{UNIT}.timer", "ActiveState"), "active")

        r = self.sodrel("--watch", SEGMENT, "--off")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(self.units(), [])
        self.assertEqual(self.show(f"{UNIT}.timer", "LoadState"), "not-found")
        wants = os.path.join(HOME, ".config/systemd/user/timers.target.wants")
        self.assertEqual(os.listdir(wants) if os.path.isdir(wants) else [], [])
        self.assertEqual(self.store("SELECT count(*) FROM watches"), [(0,)])
        self.assertEqual(len(self.sweeps()), 1, "the recorded sweeps stay")
        self.assertIn("watched: no", self.sodrel("--watch", SEGMENT).stdout)

    def test_with_the_packages_units_the_users_timer_links_to_them_and_goes_with_them(self):
        """The package's template units, made from the package's own files
        for this program, where Debian's systemd reads the packages' user
        units (the machine's own directory, with these beside its units, in
        this test's mount namespace alone)."""
        with PackageUnits(self.program) as package:
            self.systemctl("daemon-reload")
            self.set_up(15)
            self.assertEqual(self.units(), [], "no unit file of the user's own")
            wants = os.path.join(HOME, ".config/systemd/user/timers.target.wants")
            timer = f"sodrel-watch-15@{SEGMENT}.timer"
            self.assertEqual(os.listdir(wants), [timer])
            self.assertEqual(os.readlink(os.path.join(wants, timer)), f"{PACKAGE_UNITS}/sodrel-watch-15@.timer")
            self.assertEqual(self.show(timer, "ActiveState"), "active")
            self.assertIn("OnUnitActiveUSec=15min", self.show(timer, "TimersMonotonic"))
            self.assertIn(f" argv[]={self.program} --sweep {SEGMENT} --scheduled ;",
                          self.show(f"sodrel-watch@{SEGMENT}.service", "ExecStart"))
            self.assertIn("scheduled: every 15 minutes", self.sodrel("--watch", SEGMENT).stdout)
            r = self.systemctl("start", f"sodrel-watch@{SEGMENT}.service")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.show(f"sodrel-watch@{SEGMENT}.service", "Result"), "success")
            self.assertEqual(len(self.sweeps()), 1)

            # Another interval: the other timer of the package, alone.
            self.assertEqual(self.sodrel("--watch", SEGMENT, "--every", "60").returncode, 0)
            self.assertEqual(os.listdir(wants), [f"sodrel-watch-60@{SEGMENT}.timer"])
            self.assertEqual(self.show(timer, "ActiveState"), "inactive")
            self.assertIn("scheduled: every 60 minutes", self.sodrel("--watch", SEGMENT).stdout)

            # The package removed: its units are gone, and with them all
            # that started; the user's link loads nothing.
            package.remove()
            self.systemctl("daemon-reload")
            for unit in (f"sodrel-watch-60@{SEGMENT}.timer", f"sodrel-watch@{SEGMENT}.service"):
                self.assertEqual(self.show(unit, "LoadState"), "not-found", unit)
                # The timer stopped as it went ("failed": its file is gone).
                self.assertIn(self.show(unit, "ActiveState"), ("inactive", "failed"), unit)
            r = self.systemctl("start", f"sodrel-watch@{SEGMENT}.service")
            self.assertNotEqual(r.returncode, 0, "the run still starts")
            self.assertEqual(len(self.sweeps()), 1)
            self.assertIn("scheduled: no", self.sodrel("--watch", SEGMENT).stdout)
            # Taken down by a program still there, the link goes too.
            r = self.sodrel("--watch", SEGMENT, "--off")
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertEqual(os.listdir(wants), [])

    def test_off_its_network_nothing_is_swept_and_the_run_is_recorded_as_not_swept(self):
        self.set_up(5)
        # The switch's uplink moved to a stranger's router at the same
        # address: one echo request to the gateway, through the card cached
        # for it, is all that leaves (the stranger counts none of it).
        net.uplink("b")
        with Counter() as counter, net.Stranger() as stranger:
            self.assert_swept_by_the_scheduler()
            self.assertLessEqual(counter.packets(), 1)
            self.assertEqual(stranger.counts()["echo_other"], 0)
        self.assertEqual(self.sweeps(), [])
        self.assertEqual([r[0] for r in self.store(f"SELECT reason FROM unswept WHERE segment = '{SEGMENT}'")],
                         ["elsewhere"])
        net.uplink("a")
        self.assert_swept_by_the_scheduler()
        self.assertEqual(len(self.sweeps()), 1)
        self.assertEqual(len(self.store("SELECT * FROM unswept")), 1)

    def test_a_run_in_which_nobody_answered_succeeds_and_one_that_cannot_record_fails(self):
        """As the scheduler sees them: the unit's result."""
        self.set_up(15, net.ROUTED)
        unit = f"sodrel-watch-{net.ROUTED}"
        r = self.systemctl("start", f"{unit}.service")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.show(f"{unit}.service", "Result"), "success")
        self.assertEqual(self.store(f"SELECT answered FROM sweeps WHERE segment = '{net.ROUTED}'"), [(0,)])
        # The store's directory on a small file system, filled while another
        # connection holds the store open.
        data = os.path.join(HOME, ".local/share/sodrel")
        kept = data + ".kept"
        shutil.copytree(data, kept, symlinks=True)
        root("mount", "-t", "tmpfs", "-o", f"size=256k,mode=0700,uid={UID},gid={UID}", "tmpfs", data)
        try:
            subprocess.run(["cp", "-a", kept + "/.", data + "/"], check=True)
            with sqlite3.connect(os.path.join(data, "hosts.sqlite")) as holder:
                holder.execute("SELECT count(*) FROM sweeps").fetchall()
                subprocess.run(f"cat /dev/zero >'{data}/filler' 2>/dev/null", shell=True)
                self.systemctl("start", f"{unit}.service")
                self.assertEqual(self.show(f"{unit}.service", "Result"), "exit-code")
                self.assertEqual(self.show(f"{unit}.service", "ExecMainStatus"), "3")
        finally:
            root("umount", "-l", data)
            shutil.rmtree(kept, ignore_errors=True)
        self.sodrel("--watch", net.ROUTED, "--off")

    def test_in_another_network_namespace_with_the_same_addresses_nothing_is_swept(self):
        """A hotel's network: this machine holds the same address, in a
        network namespace of its own, behind a gateway with another card; the
        scheduled run, started there as the scheduler would, sends one echo
        request to that gateway, and nothing more."""
        self.set_up(15)
        hotel = f"""
            set -e
            ip link set lo up
            sysctl -qw net.ipv4.ping_group_range="0 2147483647"
            ip link add hotel0 type veth peer name hotel1
            ip addr add {SEGMENT}.254/24 dev hotel0
            ip link set hotel1 up
            ip link set hotel0 up
            ip neigh replace {SEGMENT}.1 lladdr 02:00:5e:00:53:99 dev hotel0 nud permanent
            ip route add default via {SEGMENT}.1 dev hotel0
            nft add table inet hotel
            nft add chain inet hotel out '{{ type filter hook output priority 0 ; }}'
            nft add rule inet hotel out oifname != lo meta nfproto ipv4 counter
            rc=0
            setpriv --reuid={UID} --regid={UID} --clear-groups {' '.join(cl.AS_USER[1:])} \
                env -i PATH=/usr/bin:/bin HOME={HOME} "$0" --sweep {SEGMENT} --scheduled || rc=$?
            nft list chain inet hotel out | grep -o 'packets [0-9]*'
            exit $rc
        """
        r = subprocess.run(["unshare", "-n", "--", "/bin/bash", "-c", hotel, self.program],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(r.stdout, ("packets 0\n", "packets 1\n"), r.stderr)
        self.assertIn("not on its network", r.stderr)
        self.assertEqual(self.sweeps(), [])
        self.assertEqual(len(self.store("SELECT * FROM unswept WHERE reason = 'elsewhere'")), 1)

    def lock_file(self):
        return os.path.join(HOME, ".local/share/sodrel", f"sweeping-{SEGMENT}.lock")

    def locked(self):
        inode = os.stat(self.lock_file()).st_ino
        with open("/proc/locks") as locks:
            return any(line.split()[5].endswith(f":{inode}") for line in locks if len(line.split()) > 5)

    def test_a_scheduled_run_waits_for_a_sweep_of_its_segment_or_leaves_it(self):
        self.set_up(5)
        # A sweep from the command line holds the segment: the scheduled run
        # waits for it, then sweeps; both are recorded, whole.
        as_user = ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", *cl.AS_USER[1:]]
        sweep = subprocess.Popen(as_user + [self.program, "--sweep", SEGMENT, "--answered"], env=self.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10
        while not (os.path.exists(self.lock_file()) and self.locked()):
            self.assertIsNone(sweep.poll(), "the sweep ended before its lock was seen")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        self.assert_swept_by_the_scheduler()
        out, err = sweep.communicate(timeout=60)
        self.assertEqual((sweep.returncode, out, err), (0, f"{net.GATEWAY}\n{SEGMENT}.50\n{SEGMENT}.100\n", ""))
        self.assertEqual(len(self.sweeps()), 2)
        self.assertEqual(len({s[0] for s in self.sweeps()}), 1, "both saw the segment as it is")

        # Held for longer than a scheduled run waits: it leaves the segment,
        # sweeps nothing and records nothing (its one echo request proved
        # the gateway first).
        with open(self.lock_file(), "a") as held, Counter() as counter:
            fcntl.flock(held, fcntl.LOCK_EX)
            self.assert_swept_by_the_scheduler()
            self.assertLessEqual(counter.packets(), 1)
        self.assertEqual(len(self.sweeps()), 2)

    def test_without_a_user_manager_the_watch_is_recorded_and_the_crontab_line_offered(self):
        r = self.sodrel("--watch", SEGMENT, "--every", "5", manager=False)
        self.assertEqual(r.returncode, 3)
        self.assertIn(f"sodrel: {SEGMENT}: recorded every 5 minutes; its network is known by the card ", r.stderr)
        self.assertIn("no systemd user manager runs for this user", r.stderr)
        self.assertIn("add this line to your crontab", r.stderr)
        self.assertEqual(r.stdout, f"*/5 * * * * '{self.program}' '--sweep' '{SEGMENT}' '--scheduled'\n")
        self.assertEqual(self.units(), [])
        status = self.sodrel("--watch", SEGMENT, manager=False).stdout
        self.assertIn("watched: every 5 minutes", status)
        self.assertIn("scheduled: no", status)
        # What the line runs, as cron runs it.
        r = self.user("/bin/sh", "-c", r.stdout.split(" * * * * ")[1], manager=False)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        self.assertEqual(len(self.sweeps()), 1)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if UID < 0 or not HOME:
        sys.exit("test_watch.py runs under tests/usermanager.sh")
    unittest.main(verbosity=2)
