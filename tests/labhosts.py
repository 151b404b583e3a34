#!/usr/bin/env python3
"""Switches hosts of the lab segment on and off for the tests, between
their sweeps: a host that comes up answers echo, one that goes down is
forwarded into silence like the rest of the segment.

The hosts of the link segment move too: "link NAME N" gives the link host
NAME (loud, quiet or spare: its card stays) the address 198.18.7.N alone,
N from 1 to 253, or takes its address away for N 0; and this side's
neighbour table of the link forgets what it had learnt, as a machine's
does in time (a test restarting the window starts from no table).

Usage: labhosts.py HOSTS-PID PORT [NAME=PID ...]. Listens on
127.0.0.1:PORT (UDP) inside the test network, where the tests of both
systems reach it (the Windows ones through Winsock under Wine). A question
is "up N" or "down N" for host 192.0.2.N, N from 1 to 191 (above that the
segment's routes answer for themselves), or "link NAME N"; the answer is
"ok", or "bad" for anything else. Switching is idempotent: "up" a host that
is up is "ok".
"""
import socket
import subprocess
import sys


def switch(hosts_pid, verb, n):
    address = f"192.0.2.{n}/32"
    ip = ["nsenter", "-t", hosts_pid, "-n", "ip"]
    if verb == "up":
        done = subprocess.run(ip + ["addr", "replace", address, "dev", "lo"], capture_output=True)
        return done.returncode == 0
    shown = subprocess.run(ip + ["-o", "addr", "show", "dev", "lo", "to", address], capture_output=True, text=True)
    if shown.returncode != 0:
        return False
    if not shown.stdout.strip():
        return True
    return subprocess.run(ip + ["addr", "del", address, "dev", "lo"], capture_output=True).returncode == 0


def move(link_hosts, name, n):
    ip = ["nsenter", "-t", link_hosts[name], "-n", "ip"]
    if subprocess.run(ip + ["addr", "flush", "dev", "eth0"], capture_output=True).returncode != 0:
        return False
    if n and subprocess.run(ip + ["addr", "add", f"198.18.7.{n}/24", "dev", "eth0"],
                            capture_output=True).returncode != 0:
        return False
    return subprocess.run(["ip", "neigh", "flush", "dev", "link0"], capture_output=True).returncode == 0


def parse(data, link_hosts):
    try:
        words = data.decode("ascii").split()
        n = int(words[-1])
    except (UnicodeDecodeError, ValueError, IndexError):
        return None
    if len(words) == 3 and words[0] == "link" and words[1] in link_hosts and 0 <= n <= 253:
        return words[1], n
    if len(words) != 2 or words[0] not in ("up", "down") or not 1 <= n <= 191:
        return None
    return words[0], n


def main():
    hosts_pid, port = sys.argv[1], int(sys.argv[2])
    link_hosts = dict(arg.split("=", 1) for arg in sys.argv[3:])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    while True:
        data, peer = sock.recvfrom(64)
        question = parse(data, link_hosts)
        if question is None:
            sock.sendto(b"bad", peer)
            continue
        if question[0] in link_hosts:
            done = move(link_hosts, *question)
        else:
            done = switch(hosts_pid, *question)
        sock.sendto(b"ok" if done else b"failed", peer)


if __name__ == "__main__":
    main()
