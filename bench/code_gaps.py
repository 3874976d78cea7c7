#!/usr/bin/env python3
"""How far apart the three security-code bytes reach the device, over many updates, beside bare
2-ms and 12-ms sleeps of this machine measured in the same run (interleaved with the updates).

    bench/code_gaps.py BUILD_DIR [RUNS] [desktop|cli|both]

desktop: the real trelvin2-rs232 under Xvfb with openbox, driven like the end-to-end tests, against
`trelvin2-sim --link /dev/com1 --reset-now --once --transcript` (root; hold
/tmp/trelvin2-shared.lock). Each run is closed right after the success text (the close box ends
the success wait), so a run takes about 2 s.
cli: `trelvin2-cli --port PTY` against `trelvin2-sim --reset-now --once --transcript` on its pty.

Also prints the answered "D" to the first code byte (the connect wait, floor 1000 ms).
The gaps come from the simulator's transcript: its own reading of the clock when it takes each
byte off its pty, so they carry the simulator's scheduling noise as well as the tool's.
The bare sleeps are Python's time.sleep (clock_nanosleep) timed with perf_counter.
"""
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

BARE_SLEEPS_PER_RUN = 10  # of each length, after every update
CODE_FIRST = 0x44  # "D": the connect commands come before the code


def transcript(output):
    entries = []
    for line in output.splitlines():
        m = re.match(r"\s*(\d+) us\s+(tool|device) -> (?:tool|device)\s+([0-9A-F]{2})\b", line)
        if m:
            entries.append((int(m.group(1)) / 1000.0, m.group(2), int(m.group(3), 16)))
    return entries


def code_figures(output):
    """(connect wait, gap 1, gap 2) in ms from one update's transcript, or None."""
    sent = [(ms, b) for ms, who, b in transcript(output) if who == "tool"]
    first = next((i for i, (_, b) in enumerate(sent) if b != CODE_FIRST), None)
    if first is None or first == 0 or len(sent) < first + 3:
        return None
    return (sent[first][0] - sent[first - 1][0], sent[first + 1][0] - sent[first][0],
            sent[first + 2][0] - sent[first + 1][0])


def bare_sleeps(twos, twelves):
    for _ in range(BARE_SLEEPS_PER_RUN):
        for ms, into in ((2, twos), (12, twelves)):
            t0 = time.perf_counter()
            time.sleep(ms / 1000)
            into.append((time.perf_counter() - t0) * 1000)


def desktop_run(e2e, s):
    sim = s.start_sim("/dev/com1", "--reset-now", "--once")
    try:
        s.start_tool()
        main = e2e.through_settings(s, None, None)
        s.click(main, e2e.START_BUTTON)
        s.wait_for_output(sim, r"^firmware: .*$", 20)
        s.close(e2e.MAIN_TITLE)
        s.wait_tool_exit(10)
        sim.wait(timeout=10)
        return code_figures(s.read(sim))
    finally:
        if sim.poll() is None:
            sim.terminate()
            sim.wait(timeout=5)
        s.procs.remove(sim)
        if os.path.islink("/dev/com1"):
            os.unlink("/dev/com1")
        s.links.remove("/dev/com1")


def desktop(build, runs):
    import e2e
    if os.geteuid() != 0:
        print("desktop: needs root (trelvin2-sim is linked as /dev/com1)")
        return None
    s = e2e.Session(build, "bench-code-gaps")
    figures, twos, twelves = [], [], []
    try:
        s.start_display()
        e2e.hold_machine_ports(s)
        for _ in range(runs):
            f = desktop_run(e2e, s)
            if f is not None:
                figures.append(f)
            bare_sleeps(twos, twelves)
    finally:
        s.cleanup()
    return figures, twos, twelves


def cli(build, runs):
    figures, twos, twelves = [], [], []
    for _ in range(runs):
        sim = subprocess.Popen([f"{build}/trelvin2-sim", "--reset-now", "--once", "--transcript"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        pty = sim.stdout.readline().strip()
        status = subprocess.run([f"{build}/trelvin2-cli", "--port", pty, "--baud", "19200"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=60).returncode
        if status != 0:
            print(f"  trelvin2-cli: an update failed with status {status}")
            sim.terminate()  # it waits for a start byte that will not come
        out, _ = sim.communicate(timeout=30)
        f = code_figures(out)
        if f is not None:
            figures.append(f)
        bare_sleeps(twos, twelves)
    return figures, twos, twelves


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def row(label, values):
    return (f"  {label:<28} median {statistics.median(values):7.2f}  p95 {quantile(values, 0.95):7.2f}"
            f"  p99 {quantile(values, 0.99):7.2f}  max {max(values):7.2f} ms  (n={len(values)})")


def report(name, result):
    if result is None:
        return
    figures, twos, twelves = result
    print(f"{name}: {len(figures)} updates with a complete transcript")
    if not figures:
        return
    print(row("answered D -> first code byte", [f[0] for f in figures]))
    print(row("code gap 1 (aim 2 ms)", [f[1] for f in figures]))
    print(row("bare 2-ms sleep", twos))
    print(row("code gap 2 (aim 12 ms)", [f[2] for f in figures]))
    print(row("bare 12-ms sleep", twelves))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    which = sys.argv[3] if len(sys.argv) > 3 else "both"
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {' '.join(f.read().split()[:3])}")
    if which in ("desktop", "both"):
        report("desktop", desktop(build, runs))
    if which in ("cli", "both"):
        report("trelvin2-cli", cli(build, runs))
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {' '.join(f.read().split()[:3])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
