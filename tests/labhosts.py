#!/usr/bin/env python3
"""Switches hosts of the lab segment on and off for the tests, between
their sweeps: a host that comes up answers echo, one that goes down is
forwarded into silence like the rest of the segment.

Usage: labhosts.py HOSTS-PID PORT. Listens on 127.0.0.1:PORT (UDP) inside
the test network, where the tests of both systems reach it (the Windows
ones through Winsock under Wine). A question is "up N" or "down N" for host
192.0.2.N, N from 1 to 191 (above that the segment's routes answer for
themselves); the answer is "ok", or "bad" for anything else. Switching is
idempotent: "up" a host that is up is "ok".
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


def parse(data):
    try:
        verb, n = data.decode("ascii").split()
        n = int(n)
    except (UnicodeDecodeError, ValueError):
        return None
    if verb not in ("up", "down") or not 1 <= n <= 191:
        return None
    return verb, n


def main():
    hosts_pid, port = sys.argv[1], int(sys.argv[2])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    while True:
        data, peer = sock.recvfrom(64)
        question = parse(data)
        if question is None:
            sock.sendto(b"bad", peer)
            continue
        sock.sendto(b"ok" if switch(hosts_pid, *question) else b"failed", peer)


if __name__ == "__main__":
    main()
