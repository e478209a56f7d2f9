#!/usr/bin/env python3
"""A smart card for the vpcd reader driver: connects to the reader's port (one per slot) and
answers the driver until it is stopped, so the reader sees a card for as long as this runs.

Frames in both directions are a 2-byte big-endian length and that many bytes. A 1-byte frame
from the driver is a control message: 0 power off, 1 power on, 2 reset, 4 ATR request (the only
one answered). Longer frames are APDUs; this card knows no application and answers each with
the status word 6D00 (instruction not supported)."""

import argparse
import socket
import struct
import sys

ATR = bytes.fromhex("3B021450")
INS_NOT_SUPPORTED = bytes.fromhex("6D00")


def receive(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def send(sock, payload):
    sock.sendall(struct.pack(">H", len(payload)) + payload)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=23675, help="23675 + slot: 23675 is 'Virtual PCD 00 00' in the tests' reader configuration")
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    with socket.create_connection((args.host, args.port), timeout=10) as sock:
        sock.settimeout(None)
        print("inserted", flush=True)
        while True:
            header = receive(sock, 2)
            if header is None:
                return 0
            (length,) = struct.unpack(">H", header)
            message = receive(sock, length)
            if message is None:
                return 0
            if length == 1:
                if message[0] == 4:
                    send(sock, ATR)
            elif length > 1:
                send(sock, INS_NOT_SUPPORTED)


if __name__ == "__main__":
    sys.exit(main())
