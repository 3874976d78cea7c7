#!/usr/bin/env python3
"""Figures a user of the desktop tool would care about, measured on the real binary under Xvfb
with openbox (as root, since trelvin2-sim is linked as /dev/com1):

  - start-up: from exec to the port window being mapped, 20 runs, beside a bare Qt window of the
    port window's size and title (build/bench_bare_window) started the same way on the same
    display, 20 runs, alternating; the moment of mapping is openbox's _NET_CLIENT_LIST growing,
    seen by `xprop -spy` (an event, not a poll);
  - idle CPU of the main loop over 60 s, in percent of one core, and its wake-ups (context
    switches of all its threads) over the same time; the same at the port window, where the
    port watch (inotify on /dev) runs and the window follows the ports: it too must sleep while
    no port comes or goes;
  - resident memory at the main loop.

    bench/desktop_figures.py BUILD_DIR [--idle-only]

--idle-only leaves out the start-up runs.
"""
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e  # noqa: E402  (the end-to-end tests' session: display, simulator, clicks)

from proc_figures import context_switches, cpu_seconds, rss_kib, wakeups_since  # noqa: E402


class ClientList:
    """openbox's list of managed windows, watched through `xprop -root -spy`: the time each
    change came, and how many windows it held."""

    def __init__(self, session):
        self.changes = []
        self.proc = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=session.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            count = line.count("0x")
            self.changes.append((time.monotonic(), count))

    def reached(self, count, after, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for at, n in list(self.changes):
                if at >= after and n >= count:
                    return at
            time.sleep(0.01)
        raise e2e.Failure(f"no {count} windows within {timeout} s")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=5)


def start_up_times(build, runs=20):
    """(the tool's, the bare window's) exec to mapped, in ms, alternating on one display."""
    tool_ms, bare_ms = [], []
    s = e2e.Session(build, "bench-start")
    try:
        s.start_display()
        e2e.hold_machine_ports(s)
        clients = ClientList(s)
        time.sleep(0.5)
        for _ in range(runs):
            started = time.monotonic()
            s.start_tool()
            tool_ms.append((clients.reached(2, started) - started) * 1000)  # main, then port
            s.window(e2e.PORT_TITLE, timeout=20)
            s.close(e2e.PORT_TITLE)
            s.wait_tool_exit(5)
            s.gone(e2e.MAIN_TITLE)

            started = time.monotonic()
            bare = s.spawn([os.path.join(build, "bench_bare_window")], "bare")
            bare_ms.append((clients.reached(1, started) - started) * 1000)
            bare.terminate()
            bare.wait(timeout=5)
            s.gone(e2e.PORT_TITLE)
        clients.stop()
    finally:
        s.cleanup()
    return tool_ms, bare_ms


# The kernel counts CPU time in 10-ms ticks: over 60 s one tick is 0.017 % of a core, where over
# 10 s it was 0.1 % and a single stray tick doubled a figure of 0.1 %.
IDLE_SECONDS = 60


def idle_figures(build, seconds=IDLE_SECONDS, at_port_window=False):
    s = e2e.Session(build, "bench-idle")
    try:
        s.start_display()
        e2e.hold_machine_ports(s)
        s.start_sim("/dev/com1", "--reset-now")
        s.start_tool()
        if at_port_window:
            s.window(e2e.PORT_TITLE)
        else:
            e2e.through_settings(s, None, None)
        time.sleep(1.0)  # settle in the window's wait
        pid = s.tool.pid
        before, switches, t0 = cpu_seconds(pid), context_switches(pid), time.time()
        time.sleep(seconds)
        used, elapsed = cpu_seconds(pid) - before, time.time() - t0
        wakeups = wakeups_since(pid, switches)
        rss = rss_kib(pid)
        s.close(e2e.PORT_TITLE if at_port_window else e2e.MAIN_TITLE)
        s.wait_tool_exit(5)
        return 100.0 * used / elapsed, wakeups, elapsed, rss
    finally:
        s.cleanup()


def main():
    if os.geteuid() != 0:
        print("needs root (trelvin2-sim is linked as /dev/com1)")
        return 77
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {' '.join(f.read().split()[:3])}")
    if "--idle-only" not in sys.argv[2:]:
        tool_ms, bare_ms = start_up_times(build)
        for name, times in (("the tool, exec to port window mapped", tool_ms),
                            ("a bare Qt window of its size", bare_ms)):
            print(f"start-up, {name} ({len(times)} runs): min {min(times):.0f} ms, "
                  f"median {statistics.median(times):.0f} ms, max {max(times):.0f} ms")
    cpu, wakeups, elapsed, rss = idle_figures(build)
    print(f"idle CPU in the main loop over {elapsed:.0f} s: {cpu:.3f} % of one core; "
          f"{wakeups} wake-ups (context switches, all threads), {wakeups / elapsed:.2f} a second")
    print(f"resident memory at the main loop: {rss / 1024:.1f} MiB ({rss} KiB)")
    cpu, wakeups, elapsed, _ = idle_figures(build, at_port_window=True)
    print(f"idle CPU at the port window, the port watch running, over {elapsed:.0f} s: "
          f"{cpu:.3f} % of one core; {wakeups} wake-ups (context switches, all threads), "
          f"{wakeups / elapsed:.2f} a second")
    return 0


if __name__ == "__main__":
    sys.exit(main())
