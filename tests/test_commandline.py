#!/usr/bin/env python3
"""The command line's sweeps, run as a scheduler runs them: no display, no
terminal, a bare environment (PATH and HOME), no capabilities (an ordinary
user's), in the private test network (tests/labnet.sh).

    test_commandline.py PROGRAM

Each case runs PROGRAM with a home of its own and checks its standard
output, standard error, exit status and what the user's history recorded.
"""
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = ""
LAB = "192.0.2"
LAB_ANSWERING = [1, 2, 3, 17, 64, 100, 150, 250]
SILENT = "203.0.113"
NO_ROUTE = "10.9.9"  # the test network has no route there (and no default route)


def not_a_segment(text):
    return f"sodrel: {text}: not a segment: its first three octets in plain decimal, each 0 to 255, such as 192.168.1"


CSV_HEADER = "\ufeff地址,状态,往返时间(ms),名称,硬件地址,厂商,名称来源,工作组,变化,首次出现,最后出现,备注,服务"
ANSWERED_TEXT = "已应答Ping"
SILENT_TEXT = "无应答"
# An ordinary user's lot: no capability at all, none to gain (so no raw
# socket either), whatever user runs the suite.
AS_USER = ["setpriv", "--no-new-privs", "--inh-caps=-all", "--bounding-set=-all"]
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")


def lab_addresses():
    return [f"{LAB}.{n}" for n in LAB_ANSWERING]


class Program(unittest.TestCase):
    """Runs the program with a home of its own."""

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        os.chmod(self.home.name, 0o700)

    def tearDown(self):
        self.home.cleanup()

    def env(self):
        # A scheduler's bare environment; under a sanitizer, also its own
        # options (its suppressions), which are the build's, not the user's.
        tools = {k: v for k, v in os.environ.items() if k in SANITIZER_OPTIONS}
        return {"PATH": "/usr/bin:/bin", "HOME": self.home.name, **tools}

    def store(self):
        return os.path.join(self.home.name, ".local/share/sodrel/hosts.sqlite")

    def sweeps(self):
        """The sweeps recorded, as (segment, answered) in order."""
        if not os.path.exists(self.store()):
            return []
        with sqlite3.connect(f"file:{self.store()}?mode=ro", uri=True) as db:
            return db.execute("SELECT segment, answered FROM sweeps ORDER BY id").fetchall()

    def run_program(self, *args, before=()):
        command = [*before] + AS_USER + [PROGRAM, *args]
        return subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)


class CommandLine(Program):
    """In the lab (tests/labnet.sh)."""

    def test_each_output_form_is_exact_for_the_lab(self):
        answered = self.run_program("--sweep", LAB, "--answered")
        self.assertEqual(answered.returncode, 0, answered.stderr)
        self.assertEqual(answered.stdout.decode().split("\n"), lab_addresses() + [""])
        self.assertEqual(answered.stderr, b"")

        # By default, for people and for awk: a line per address, four
        # tab-separated fields (address, state, round trip in ms, name),
        # English, LF, no byte-order mark.
        plain = self.run_program("--sweep", LAB)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        lines = plain.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines), 255)
        for n, line in enumerate(lines[:-1], start=1):
            fields = line.split("\t")
            self.assertEqual(len(fields), 4, line)
            self.assertEqual(fields[0], f"{LAB}.{n}")
            self.assertEqual(fields[1], "answered" if n in LAB_ANSWERING else "silent", line)
            if n in LAB_ANSWERING:
                self.assertRegex(fields[2], r"^\d+\.\d\d$", line)
            else:
                self.assertEqual(fields[2], "", line)
        self.assertEqual(plain.stderr, b"")

        csv = self.run_program("--sweep", LAB, "--csv")
        self.assertEqual(csv.returncode, 0, csv.stderr)
        text = csv.stdout.decode("utf-8")
        self.assertTrue(text.endswith("\r\n"))
        rows = text[:-2].split("\r\n")
        self.assertEqual(rows[0], CSV_HEADER)
        self.assertEqual(len(rows), 255)
        for n, row in enumerate(rows[1:], start=1):
            fields = row.split(",")
            self.assertEqual(len(fields), 13, row)
            self.assertEqual(fields[0], f"{LAB}.{n}")
            self.assertEqual(fields[1], ANSWERED_TEXT if n in LAB_ANSWERING else SILENT_TEXT, row)
            self.assertEqual(fields[2] != "", n in LAB_ANSWERING, row)

        js = self.run_program("--sweep", LAB, "--json")
        self.assertEqual(js.returncode, 0, js.stderr)
        lines = js.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[-1], "")
        records = [json.loads(line) for line in lines[:-1]]
        self.assertEqual([r["address"] for r in records], [f"{LAB}.{n}" for n in range(1, 255)])
        for n, r in enumerate(records, start=1):
            self.assertEqual(r["state"], "answered" if n in LAB_ANSWERING else "silent", r)
            self.assertEqual(r["round_trip_ms"] is not None, n in LAB_ANSWERING, r)
            self.assertIsInstance(r["open_ports"], list)
        # Four completed sweeps of the lab, recorded as the window records its own.
        self.assertEqual(self.sweeps(), [(LAB, 8)] * 4)

    def test_exit_status_and_what_is_recorded(self):
        cases = [
            # args, status, stdout, a line of stderr, sweeps recorded
            (["--sweep", SILENT, "--answered"], 1, b"", None, [(SILENT, 0)]),
            (["--sweep", LAB, SILENT, "--answered"], 0, "\n".join(lab_addresses()).encode() + b"\n", None,
             [(LAB, 8), (SILENT, 0)]),
            (["--sweep", LAB, "--answered", "--no-history"], 0, "\n".join(lab_addresses()).encode() + b"\n", None,
             []),
            # A segment is exactly what is typed, three octets in plain
            # decimal: no address, no short form, no leading zero (which the
            # system's conversion reads as octal: 010 is 8), nothing after.
            (["--sweep", "192.0.2.7"], 2, b"", not_a_segment("192.0.2.7"), []),
            (["--sweep", LAB, "300.1.2"], 2, b"", not_a_segment("300.1.2"), []),
            (["--sweep", "192.168.010", "--json"], 2, b"", not_a_segment("192.168.010"), []),
            (["--sweep", "192.000.2"], 2, b"", not_a_segment("192.000.2"), []),
            (["--sweep", "198.51"], 2, b"", not_a_segment("198.51"), []),
            (["--sweep", "0x7f.0.0"], 2, b"", not_a_segment("0x7f.0.0"), []),
            (["--sweep", "192.0.2."], 2, b"", not_a_segment("192.0.2."), []),
            (["--sweep", "1.2.3;id"], 2, b"", not_a_segment("1.2.3;id"), []),
            (["--sweep", "-1.2.3"], 2, b"", None, []),
            (["--watch", "010.1.1", "--every", "15"], 2, b"", not_a_segment("010.1.1"), []),
            # A segment with no route: nothing could be sent, nothing is
            # printed or recorded of it, and the run could not sweep.
            (["--sweep", NO_ROUTE, "--json"], 3, b"", f"sodrel: no route to {NO_ROUTE}.0/24: nothing could be sent",
             []),
            (["--sweep", LAB, NO_ROUTE, "--answered"], 3, "\n".join(lab_addresses()).encode() + b"\n",
             f"sodrel: no route to {NO_ROUTE}.0/24: nothing could be sent", [(LAB, 8)]),
            (["--sweep"], 2, b"", "sodrel: --sweep needs a prefix, such as 192.168.1", []),
            (["--sweep", LAB, "--json", "--answered"], 2, b"", None, []),
            (["--sweep", LAB, "--csv", "--json"], 2, b"", None, []),
            (["--sweep", LAB, "--csv", "--answered"], 2, b"", None, []),
            (["--csv", LAB], 2, b"", "sodrel: --csv, --json, --answered, --no-history, --no-names and --workers need --sweep", []),
            (["--sweep", LAB, "--bogus"], 2, b"", None, []),
            (["--json", LAB], 2, b"", "sodrel: --csv, --json, --answered, --no-history, --no-names and --workers need --sweep", []),
            (["--workers", "254", LAB], 2, b"", "sodrel: --csv, --json, --answered, --no-history, --no-names and --workers need --sweep",
             []),
            (["--sweep", LAB, "--workers", "0"], 2, b"", None, []),
            (["--sweep", LAB, "--workers", "255"], 2, b"", None, []),
            (["--sweep", LAB, "--workers", "many"], 2, b"", None, []),
            (["--sweep", LAB, "--workers", "254", "--answered"], 0, "\n".join(lab_addresses()).encode() + b"\n",
             None, [(LAB, 8)]),
            # The watch's: a scheduled run of a segment nobody set up sends nothing.
            (["--sweep", LAB, "--scheduled"], 3, b"",
             f"sodrel: {LAB} is not watched (sodrel --watch {LAB} --every 15 sets it up)", []),
            (["--scheduled", LAB], 2, b"", "sodrel: --scheduled goes with --sweep and one prefix, and records: "
             "no --csv, --json, --answered or --no-history", []),
            (["--sweep", LAB, SILENT, "--scheduled"], 2, b"", None, []),
            (["--watch"], 2, b"", "sodrel: --watch takes one prefix, such as 192.168.1", []),
            (["--watch", LAB, "--every", "7"], 2, b"", None, []),
            (["--watch", LAB, "--every", "5", "--off"], 2, b"", None, []),
            (["--watch", LAB, "--sweep"], 2, b"", "sodrel: --watch takes a prefix, and --every or --off, alone", []),
            (["--every", "5", LAB], 2, b"", "sodrel: --every, --off and --by-address need --watch", []),
            (["--sweep", LAB, "--by-address"], 2, b"", "sodrel: --every, --off and --by-address need --watch", []),
            (["--watch", LAB, "--by-address"], 2, b"", "sodrel: --by-address goes with --watch and --every", []),
            (["--watch", "192.0.2.7", "--off"], 2, b"", not_a_segment("192.0.2.7"), []),
        ]
        for args, status, out, err_line, recorded in cases:
            with self.subTest(args=args):
                self.tearDown()
                self.setUp()
                r = self.run_program(*args)
                self.assertEqual(r.returncode, status, r.stderr.decode())
                self.assertEqual(r.stdout, out)
                if err_line is not None:
                    self.assertEqual(r.stderr.decode().split("\n")[0], err_line)
                if status in (2, 3):
                    self.assertIn("sodrel: ", r.stderr.decode())
                else:
                    self.assertEqual(r.stderr, b"")
                self.assertEqual(self.sweeps(), recorded)

    def test_an_address_with_no_route_is_unreachable_not_silent(self):
        # Half the segment routed (into the sink, where nothing answers), the
        # other half with no route at all.
        subprocess.run(["ip", "route", "add", f"{NO_ROUTE}.0/25", "via", "169.254.78.2"], check=True)
        self.addCleanup(subprocess.run, ["ip", "route", "del", f"{NO_ROUTE}.0/25"])
        r = self.run_program("--sweep", NO_ROUTE, "--json")
        self.assertEqual((r.returncode, r.stderr), (1, b""), r.stderr.decode())
        states = [json.loads(line)["state"] for line in r.stdout.decode().splitlines()]
        self.assertEqual(states, ["silent"] * 127 + ["unreachable"] * 127)
        self.assertEqual(self.sweeps(), [(NO_ROUTE, 0)])

    def test_help_and_version_go_to_standard_output(self):
        for args, expected in [(["--help"], "Usage: sodrel"), (["--version"], "sodrel 1.0")]:
            with self.subTest(args=args):
                r = self.run_program(*args)
                self.assertEqual(r.returncode, 0)
                self.assertIn(expected, r.stdout.decode())
                self.assertEqual(r.stderr, b"")

    def test_no_icmp_permission_is_one_clear_line_and_status_3(self):
        # A network namespace of its own has the kernel's default: no group
        # may open an ICMP socket (and it has no route: nothing could leave).
        r = self.run_program("--sweep", LAB, before=["unshare", "-n", "--"])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertEqual(r.stdout, b"")
        lines = r.stderr.decode().split("\n")
        self.assertEqual(lines[1:], [""])
        self.assertTrue(lines[0].startswith("sodrel: Unable to get ping handle."), lines[0])
        self.assertIn("net.ipv4.ping_group_range", lines[0])
        self.assertEqual(self.sweeps(), [])

    def test_a_full_disk_under_the_store_is_told_and_the_results_still_come(self):
        # The store's directory on a full file system of its own (in a mount
        # namespace of the run's own): the sweep's results are whole, the
        # store's fault is one line, and the status is the sweep's.
        data = os.path.join(self.home.name, ".local/share/sodrel")
        os.makedirs(data, mode=0o700)
        setup = (f"mount -t tmpfs -o size=64k tmpfs '{data}' && chmod 700 '{data}' && "
                 f"(cat /dev/zero >'{data}/filler' 2>/dev/null || true)")
        r = self.run_program("--sweep", LAB, "--answered",
                             before=["unshare", "-m", "--", "sh", "-c", setup + ' && exec "$@"', "full"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().split("\n"), lab_addresses() + [""])
        lines = r.stderr.decode().split("\n")
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("sodrel: 历史记录"), lines[0])

    def test_progress_on_a_terminal_only(self):
        # Standard error a terminal: one progress line, rewritten in place,
        # then cleared. (Elsewhere nothing: the cases above.)
        controller, terminal = os.openpty()
        try:
            p = subprocess.Popen(AS_USER + [PROGRAM, "--sweep", SILENT, "--answered"], env=self.env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=terminal)
            os.close(terminal)
            terminal = -1
            shown = b""
            while True:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # the terminal's last writer has gone
                    break
                if not chunk:
                    break
                shown += chunk
            out, _ = p.communicate(timeout=30)
        finally:
            os.close(controller)
            if terminal >= 0:
                os.close(terminal)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(out, b"")
        text = shown.decode()
        self.assertIn(f"\rsodrel: sweeping {SILENT}.1-254: ", text)
        self.assertIn("/254", text)
        self.assertNotIn("\n", text.replace("\r\n", ""), "one line, rewritten in place")
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))

    def test_bash_completes_the_options(self):
        completion = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../packaging/completion/sodrel")
        for word, expected in [("--no", "--no-history --no-names"), ("--w", "--workers --watch"), ("--sc", "--scheduled"), ("--b", "--by-address"), ("192", "")]:
            with self.subTest(word=word):
                r = subprocess.run(["bash", "-c", 'source "$1"; COMP_WORDS=(sodrel "$2"); COMP_CWORD=1; _sodrel; '
                                    'echo "${COMPREPLY[*]}"', "complete", completion, word],
                                   env=self.env(), capture_output=True, timeout=30, check=True)
                self.assertEqual(r.stdout.decode().strip(), expected)

    def test_as_many_workers_as_asked(self):
        # One per address: 254 workers start (beside the program's own
        # threads and the monitor), and the silent segment still completes,
        # whole. Each pings as soon as it runs, so the first may have ended
        # before the last has started (under ASan starting them takes longer
        # than a time-out, and the last find the queue empty and end at
        # once): the threads are counted by the process numbers they took,
        # in a PID namespace of the run's own, where the shell is 1, the
        # program 2, and its threads follow.
        report = os.path.join(self.home.name, "threads")
        script = 'report=$REPORT; unset REPORT; "$@" </dev/null; rc=$?; ' \
                 'read -r last </proc/sys/kernel/ns_last_pid; echo "$rc $last" >"$report"'
        p = subprocess.Popen(["unshare", "--pid", "--fork", "--mount-proc", "bash", "-c", script, "sweep", *AS_USER,
                              PROGRAM, "--sweep", SILENT, "--workers", "254", "--answered"],
                             env=dict(self.env(), REPORT=report), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        out, err = p.communicate(timeout=30)
        with open(report) as r:
            rc, last = map(int, r.read().split())
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(rc, 1, err)
        self.assertEqual(out, b"")
        self.assertGreater(last - 2, 254, "threads the program started")
        self.assertEqual(self.sweeps(), [(SILENT, 0)])

    def test_ctrl_c_stops_the_sweep_prints_and_records_nothing(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                self.tearDown()
                self.setUp()
                p = subprocess.Popen(AS_USER + [PROGRAM, "--sweep", SILENT], env=self.env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Once its workers run, the silent sweep lasts nine time-outs at least.
                tasks = f"/proc/{p.pid}/task"
                deadline = time.monotonic() + 30
                while len(os.listdir(tasks)) < 30 and time.monotonic() < deadline:
                    time.sleep(0.002)
                self.assertGreaterEqual(len(os.listdir(tasks)), 30, "the sweep never started")
                p.send_signal(signum)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, 130, err)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode(), "sodrel: interrupted\n")
                self.assertEqual(self.sweeps(), [])


LINK = "198.18.7"
# What the hostile responder's valid reply names itself, cleaned: each bad
# byte one U+FFFD, and cut to 64 characters.
HOSTILE = "\ufffd[31mcam\ufffd\ufffd." + "a" * (63 - 11) + "\u2026"


class LanNames(Program):
    """Beside the LAN's own name responders (tests/lanhosts.sh)."""

    def test_each_host_is_named_as_in_the_window_and_every_line_parses(self):
        r = self.run_program("--sweep", LINK, "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        records = {rec["address"]: rec for rec in map(json.loads, r.stdout.decode("utf-8").splitlines())}
        self.assertEqual(len(records), 254)
        cases = [
            # host, state, name, its source, group
            (10, "answered", "loud.lab", "dns", None),
            (21, "answered", "cam-21.local", "mdns", None),
            (22, "answered", "WINPC-22", "netbios", "WORKGROUP"),
            (26, "answered", "财务-PC", "netbios", "财务部"),
            (23, "answered", HOSTILE, "mdns", None),
            (24, "answered", None, None, None),
            (25, "answered", None, None, None),
            (20, "present", None, None, None),
            (30, "silent", None, None, None),
        ]
        for n, state, name, source, group in cases:
            with self.subTest(host=n):
                rec = records[f"{LINK}.{n}"]
                self.assertEqual((rec["state"], rec["name"], rec["name_source"], rec["group"]),
                                 (state, name, source, group))
        self.assertEqual(records[f"{LINK}.20"]["hardware_address"], "00:00:5e:00:53:20")
        # The sweep is in the history: these seven hosts, and this side's own
        # address on the link (.254).
        self.assertEqual(self.sweeps(), [(LINK, 8)])

        # The CSV carries them as the window's does; without names, none.
        csv = self.run_program("--sweep", LINK, "--no-history", "--csv")
        self.assertEqual(csv.returncode, 0, csv.stderr)
        row = [line for line in csv.stdout.decode("utf-8").split("\r\n") if line.startswith(f"{LINK}.26,")]
        self.assertEqual(row[0].split(",")[3], "财务-PC")
        plain = self.run_program("--sweep", LINK, "--no-history")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        row = [line for line in plain.stdout.decode("utf-8").split("\n") if line.startswith(f"{LINK}.26\t")]
        self.assertEqual(row[0].split("\t")[1::2], ["answered", "财务-PC"])
        bare = self.run_program("--sweep", LINK, "--json", "--no-names", "--no-history")
        self.assertEqual(bare.returncode, 0, bare.stderr)
        self.assertTrue(all(json.loads(line)["name"] is None for line in bare.stdout.decode().splitlines()))


class NoDisplay(Program):
    """The window asked for where there is no display: over SSH, from cron."""

    def test_the_window_with_no_display_says_how_to_sweep_without_one(self):
        cases = [
            ([SILENT], f"sodrel: no display: sodrel --sweep {SILENT} sweeps without a window\n"),
            ([], "sodrel: no display: sodrel --sweep PREFIX sweeps without a window\n"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()), (2, b"", line))
        self.assertEqual(self.sweeps(), [], "nothing swept")


class WindowPrefix(Program):
    """The window as an ordinary user starts it from a desktop, on a display
    with a window manager (run under xvfb-run in tests/labnet.sh)."""

    def test_the_window_starts_with_the_prefix_given(self):
        wm = subprocess.Popen(["/usr/bin/openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(wm.kill)
        # A desktop's window manager runs before a program is started from
        # it. A window mapped while openbox was still starting was at times
        # never managed, nor shown.
        deadline = time.monotonic() + 30
        while "window id" not in subprocess.run(["/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                capture_output=True, text=True).stdout:
            self.assertLess(time.monotonic(), deadline, "the window manager did not start")
            time.sleep(0.05)
        runtime = os.path.join(self.home.name, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(self.env(), DISPLAY=os.environ["DISPLAY"], XAUTHORITY=os.environ.get("XAUTHORITY", ""),
                   XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        errors = open(os.path.join(self.home.name, "errors"), "w+b")
        self.addCleanup(errors.close)
        window = subprocess.Popen(AS_USER + [PROGRAM, SILENT], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=errors)
        self.addCleanup(window.wait)
        self.addCleanup(window.kill)
        found = subprocess.run(["timeout", "30", "/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(window.pid)], capture_output=True, text=True)
        if found.returncode != 0:
            errors.seek(0)
            self.fail("no window appeared: " + errors.read().decode(errors="replace"))
        wid = found.stdout.split()[0]
        # Focus starts on Ping; Tab reaches the prefix box, and Return there
        # presses Ping: whatever the box holds is swept, and recorded.
        subprocess.run(["/usr/bin/xdotool", "windowactivate", "--sync", wid], check=True, timeout=30)
        subprocess.run(["/usr/bin/xdotool", "key", "--delay", "60", "Tab", "Return"], check=True, timeout=30)
        deadline = time.monotonic() + 30
        while not self.sweeps() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.sweeps(), [(SILENT, 0)], "the window swept what it was given")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
