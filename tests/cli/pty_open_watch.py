#!/usr/bin/env python3
"""The far end of a serial line that tells whether anyone opened it or changed its settings.

    pty_open_watch.py LINK ASK_FILE STOP_FILE

Makes a pseudo-terminal, sets its line to settings nobody else uses (1200 baud 7O2), points LINK
at it (atomically) and prints "ready". Each time ASK_FILE appears it prints
"opened=yes|no settings=same|changed" (whether anyone opened the node since the start, as the
kernel's inotify tells it, and whether its settings are still the ones set here) and removes
ASK_FILE; it ends, removing LINK, once STOP_FILE appears. The node is watched, not polled: an
open that closes again at once is seen too.
"""
import ctypes
import os
import pty
import struct
import sys
import termios
import time

IN_OPEN = 0x20


def main():
    link, ask, stop = sys.argv[1:4]
    master, slave = pty.openpty()
    node = os.ttyname(slave)
    attrs = termios.tcgetattr(slave)
    attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.PARODD
    attrs[2] |= termios.CSTOPB
    attrs[4] = attrs[5] = termios.B1200
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    settings = termios.tcgetattr(slave)

    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init1(os.O_NONBLOCK)
    if watch < 0 or libc.inotify_add_watch(watch, node.encode(), IN_OPEN) < 0:
        sys.exit("pty_open_watch: no inotify watch on " + node)

    temporary = link + ".new"
    if os.path.lexists(temporary):
        os.remove(temporary)
    os.symlink(node, temporary)
    os.replace(temporary, link)
    print("ready", flush=True)

    opened = False
    while not os.path.exists(stop):
        if os.path.exists(ask):
            try:
                events = os.read(watch, 65536)
            except BlockingIOError:
                events = b""
            while events:  # struct inotify_event: wd, mask, cookie, len, then len bytes of name
                _, mask, _, length = struct.unpack_from("iIII", events)
                opened = opened or (mask & IN_OPEN) != 0
                events = events[16 + length:]
            same = termios.tcgetattr(slave) == settings
            print("opened=%s settings=%s" % ("yes" if opened else "no", "same" if same else "changed"),
                  flush=True)
            os.remove(ask)
        time.sleep(0.02)
    # The link goes with its pty, as the other far ends of COM1 leave it: a link that is there
    # means a test holds COM1.
    if os.path.realpath(link) == node:
        os.remove(link)
    os.close(master)


main()
