#!/usr/bin/env python3
"""Peers of focus-bench that do not keep up, or that are many, for the tests.

usage:
  peers.py hog SOCKET BYTES
      sends up to BYTES of "sync" lines over the control channel and reads
      none of the answers; stops once the bench has taken in all of them,
      or has gone round its loop (a sync on another connection answered)
      without reading more.  Prints "sent N" and keeps the connection open
      until ended.
  peers.py crowd SOCKET N PID WAIT
      opens up to N connections, one after another, and keeps them; stops
      at one that the bench has not taken within WAIT seconds, when its
      listening socket holds as many as it will; prints "open K"; then,
      over one second, a sync every 0.1 s on the first one, and the share
      of that second the bench (process PID) used the processor: "cpu F".
      With the bench past its connections' cap, "told K": how many were
      told so.  Then keeps them open until ended.
  peers.py reader FIFO OUT GO
      opens the FIFO for reading and makes OUT; copies the first line read
      to OUT, then reads
      nothing more until the file GO exists; then copies the rest to OUT,
      up to the end.
"""

import os
import select
import signal
import socket
import sys
import time


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(10)
    s.connect(path)
    return s


def sync(path):
    with connect(path) as s:
        s.sendall(b"sync\n")
        if not s.recv(100).startswith(b"ok"):
            raise OSError("sync not answered")


def hog(path, total):
    s = connect(path)
    s.setblocking(False)
    line = b"sync\n" * 8192
    sent = 0
    stalled = False
    while sent < total:
        try:
            sent += s.send(line[:total - sent])
            stalled = False
            continue
        except BlockingIOError:
            pass
        if stalled:
            break
        # The bench goes round its loop once at least before it answers.
        sync(path)
        stalled = True
    print(f"sent {sent}", flush=True)
    while True:
        time.sleep(3600)


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


class TimedOut(Exception):
    pass


def on_alarm(signum, frame):
    raise TimedOut()


def crowd(path, n, pid, wait):
    # A blocking connect waits while the listening socket is full, where
    # one with a time-out fails at once: the timer ends the wait.
    signal.signal(signal.SIGALRM, on_alarm)
    conns = []
    for _ in range(n):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        signal.setitimer(signal.ITIMER_REAL, wait)
        try:
            s.connect(path)
        except (OSError, TimedOut):
            s.close()
            break
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        conns.append(s)
    print(f"open {len(conns)}", flush=True)
    start, t0 = time.monotonic(), ticks(pid)
    first = conns[0]
    first.setblocking(True)
    first.settimeout(10)
    while time.monotonic() < start + 1:
        first.sendall(b"sync\n")
        if not first.recv(100).startswith(b"ok"):
            print("the first connection is not answered", file=sys.stderr)
            sys.exit(1)
        time.sleep(0.1)
    used = (ticks(pid) - t0) / os.sysconf("SC_CLK_TCK")
    print(f"cpu {used / (time.monotonic() - start):.2f}", flush=True)
    told = 0
    for s in conns[1:]:
        if select.select([s], [], [], 0)[0]:
            try:
                if s.recv(100).startswith(b"error too many connections"):
                    told += 1
            except OSError:
                pass
    print(f"told {told}", flush=True)
    while True:
        time.sleep(3600)


def reader(fifo, out, go):
    fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    os.set_blocking(fd, True)
    with open(out, "wb") as f:  # there once the FIFO has its reader
        first = b""
        while not first.endswith(b"\n"):
            byte = os.read(fd, 1)
            if not byte:
                break
            first += byte
        f.write(first)
        f.flush()
        while not os.path.exists(go):
            time.sleep(0.02)
        while True:
            data = os.read(fd, 65536)
            if not data:
                break
            f.write(data)


def main(argv):
    if len(argv) == 3 and argv[0] == "hog":
        hog(argv[1], int(argv[2]))
    elif len(argv) == 5 and argv[0] == "crowd":
        crowd(argv[1], int(argv[2]), int(argv[3]), float(argv[4]))
    elif len(argv) == 4 and argv[0] == "reader":
        reader(argv[1], argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
