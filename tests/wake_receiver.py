#!/usr/bin/env python3
"""Hears every frame of one link, as a sleeping machine's card does: each
IPv4 UDP datagram to port 9 is logged as one line, "DESTINATION HEX", to
LOG (flushed at once). It needs no address of its own on the link.

Usage: wake_receiver.py INTERFACE LOG (inside the link host's namespace).
"""
import socket
import struct
import sys

ETH_P_IP = 0x0800


def main():
    interface, log = sys.argv[1], sys.argv[2]
    s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    s.bind((interface, ETH_P_IP))
    with open(log, "a", encoding="ascii") as out:
        out.write("listening\n")
        out.flush()
        while True:
            packet = s.recv(65536)
            if len(packet) < 20 or packet[0] >> 4 != 4 or packet[9] != 17:
                continue
            header = (packet[0] & 0x0F) * 4
            if len(packet) < header + 8:
                continue
            port = struct.unpack(">H", packet[header + 2:header + 4])[0]
            if port != 9:
                continue
            length = struct.unpack(">H", packet[header + 4:header + 6])[0]
            payload = packet[header + 8:header + length]
            out.write(f"{socket.inet_ntoa(packet[16:20])} {payload.hex()}\n")
            out.flush()


if __name__ == "__main__":
    main()
