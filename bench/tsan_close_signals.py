#!/usr/bin/env python3
"""How many close signals a lone trelvin2-cli of a ThreadSanitizer build misses.

Usage: bench/tsan_close_signals.py BUILD_TSAN [RUNS]

Each run starts trelvin2-sim (nobody resets it) and trelvin2-cli on its pty, sends SIGINT the
moment the prompt appears (the program's first blocking call follows it at once) and counts the
program as having missed the signal when it still runs 5 s later. Prints the count.
"""
import os
import select
import signal
import subprocess
import sys
import time


def missed_once(build):
    sim = subprocess.Popen([os.path.join(build, "trelvin2-sim"), "--reset-on-key"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    try:
        pty = sim.stdout.readline().decode().strip()
        cli = subprocess.Popen([os.path.join(build, "trelvin2-cli"), "--port", pty, "--json"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
        seen = b""
        start = time.monotonic()
        while b"Reset oder" not in seen and time.monotonic() - start < 20:
            ready, _, _ = select.select([cli.stderr], [], [], 1)
            if ready:
                seen += os.read(cli.stderr.fileno(), 4096)
        cli.send_signal(signal.SIGINT)
        try:
            cli.wait(timeout=5)
            return False
        except subprocess.TimeoutExpired:
            cli.kill()
            cli.wait()
            return True
    finally:
        sim.kill()
        sim.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    missed = sum(missed_once(build) for _ in range(runs))
    print(f"close signals missed: {missed} of {runs}")


if __name__ == "__main__":
    main()
