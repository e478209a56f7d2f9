#!/usr/bin/env python3
"""Joins two network namespaces by a pair of TUN devices and carries every IP packet between them
after a fixed one-way delay, dropping a share of them: a field link on this machine where the
kernel has no netem. Packets keep their order; each direction is delayed and thinned on its own.

    linkdelay.py NETNS_A TUN_A NETNS_B TUN_B DELAY_MS LOSS_PERCENT

The TUN devices must exist already (ip tuntap add ... mode tun). Runs until SIGTERM.
"""
import collections
import ctypes
import fcntl
import os
import random
import select
import signal
import struct
import sys
import time

CLONE_NEWNET = 0x40000000
TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000

libc = ctypes.CDLL(None, use_errno=True)


def open_tun(namespace, name):
    with open(f"/var/run/netns/{namespace}") as ns:
        if libc.setns(ns.fileno(), CLONE_NEWNET) != 0:
            sys.exit(f"setns {namespace}: {os.strerror(ctypes.get_errno())}")
    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    return fd


def main():
    ns_a, tun_a, ns_b, tun_b, delay_ms, loss = sys.argv[1:7]
    delay, loss = float(delay_ms) / 1000.0, float(loss) / 100.0
    fd_a, fd_b = open_tun(ns_a, tun_a), open_tun(ns_b, tun_b)
    peer = {fd_a: fd_b, fd_b: fd_a}
    queues = {fd_a: collections.deque(), fd_b: collections.deque()}  # by destination
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    random.seed(int.from_bytes(os.urandom(8), "little"))
    while True:
        now = time.monotonic()
        for destination, queue in queues.items():
            while queue and queue[0][0] <= now:
                try:
                    os.write(destination, queue.popleft()[1])
                except BlockingIOError:
                    pass  # the receiving stack is full: a drop, as a real link would have
        due = [queue[0][0] for queue in queues.values() if queue]
        timeout = max(0.0, min(due) - time.monotonic()) if due else None
        readable, _, _ = select.select([fd_a, fd_b], [], [], timeout)
        arrival = time.monotonic()
        for source in readable:
            while True:
                try:
                    packet = os.read(source, 65536)
                except BlockingIOError:
                    break
                if random.random() >= loss:
                    queues[peer[source]].append((arrival + delay, packet))


if __name__ == "__main__":
    main()
