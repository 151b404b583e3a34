#!/usr/bin/env python3
"""A name responder that misbehaves, for tests/lanhosts.sh: answers
multicast-DNS questions on UDP 5353 and NetBIOS node status questions on
UDP 137 of ADDRESS, to the port they came from.

    name_responder.py hostile|junk|deaf ADDRESS

hostile  to each question, first every broken reply below, then a valid
         multicast-DNS answer whose name is escapes, bad bytes and too long
junk     only the broken replies
deaf     reads every question, answers none
"""
import select
import socket
import struct
import sys

mode, address = sys.argv[1], sys.argv[2]


def name(*labels):
    return b"".join(bytes([len(l)]) + l for l in labels) + b"\0"


def header(ident, flags=0x8400, qd=0, an=1):
    return struct.pack(">HHHHHH", ident, flags, qd, an, 0, 0)


def record(owner, rtype, data, rclass=1):
    return owner + struct.pack(">HHIH", rtype, rclass, 120, len(data)) + data


def mdns_replies(ident, question):
    """question: the question section as it came (name, type, class)."""
    qname = question[:-4]
    at_q = b"\xc0\x0c"  # the question's name, by pointer
    broken = [
        header(ident, qd=1) + question + record(at_q, 12, b"\xc0\x00" + b"\x00"),  # points into the header
        header(ident, qd=1) + question + record(at_q, 12, b"\xc0\xff"),  # past the end
        header(ident, qd=1) + question + record(at_q, 12, b"\x01a\xc0" + bytes([12 + len(question) + 12])),  # loop
        header(ident, qd=1) + question + record(at_q, 12, b"\x40" + b"a" * 64 + b"\0"),  # a label of 64
        header(ident, qd=1) + question + record(at_q, 12, b"\x3fa" * 0 + (b"\x3f" + b"b" * 63) * 4 + b"\0"),  # 257 bytes
        header(ident, qd=1, an=9) + question + record(at_q, 12, name(b"x", b"local")),  # counts past the end
        (header(ident, qd=1) + question + record(at_q, 12, name(b"cut", b"local")))[:-3],  # cut short
        header(ident ^ 1, qd=1) + question + record(at_q, 12, name(b"wrong-id", b"local")),
        header(ident, flags=0x0000, qd=1) + question + record(at_q, 12, name(b"a-query", b"local")),
    ]
    valid = header(ident, qd=1) + question + record(qname, 12, name(b"\x1b[31mcam\xff\xfe", b"a" * 60, b"local"))
    return broken + ([valid] if mode == "hostile" else [])


def netbios_replies(ident):
    owner = b"\x20CK" + b"A" * 30 + b"\0"
    entry = b"EVIL-NAME".ljust(15) + b"\0" + b"\x04\x00"
    broken = [
        header(ident, qd=0) + record(owner, 0x21, bytes([200]) + entry + b"\0" * 6),  # 200 names, 1 there
        header(ident, qd=0) + record(owner, 0x21, bytes([2]) + entry + entry[:10]),  # one cut short
        header(ident, qd=0) + record(owner, 0x21, b""),  # no count at all
        (header(ident, qd=0) + record(owner, 0x21, bytes([1]) + entry))[:40],  # cut short
        header(ident, qd=0) + record(owner, 0x20, bytes([1]) + entry),  # not a node status
        header(ident ^ 1, qd=0) + record(owner, 0x21, bytes([1]) + entry),
    ]
    return broken


def serve():
    socks = {}
    for port in (5353, 137):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, port))
        socks[s] = port
    while True:
        ready, _, _ = select.select(list(socks), [], [])
        for s in ready:
            data, peer = s.recvfrom(65536)
            if mode == "deaf" or len(data) < 12:
                continue
            ident = struct.unpack(">H", data[:2])[0]
            replies = mdns_replies(ident, data[12:]) if socks[s] == 5353 else netbios_replies(ident)
            for r in replies:
                s.sendto(r, peer)


serve()
