#!/usr/bin/env python3
"""Answers late inside their limits: does the tool still take them, and if not, why?

    bench/late_answers.py BUILD_DIR [RUNS] [CLI_PROGRAM...]

The erase command "C" gets its acknowledgement late from `trelvin2-sim --fault ...`, inside the
limits the tool keeps (20 ms of waiting, then two one-byte reads of 110 ms each):

  late:C=125               both bytes 125 ms after the command (the first read ends at ~130 ms)
  late:C=100 split:C=1@105 the first byte after 100 ms, the second 105 ms later (~210 ms)

Each run is one unit of `trelvin2-cli --port PTY --trace FILE` against `trelvin2-sim --once
--transcript`. For every run the script lines up the simulator's transcript (when the device
sent each byte of "C!") with the tool's trace (when it sent "C" and when each read ended, "--"
for a read that got nothing), so a failure shows where the time went: a device that answered
late by its own clock, or a byte that was on the line before the read's limit ran out while the
tool took no notice of it (a stalled reader).
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

CASES = {
    "late:C=125": ["late:C=125"],
    "late:C=100 split:C=1@105": ["late:C=100", "split:C=1@105"],
}
ACK_WAIT_MS = 20  # the reply wait before the two reads
READ_LIMIT_MS = 110  # one byte: 100 ms + 10 ms per byte


def sim_times(output):
    """(the tool's "C" as the device took it, [the device's "C" and "!"]) in ms."""
    entries = []
    for line in output.splitlines():
        m = re.match(r"\s*(\d+) us\s+(tool|device) -> (?:tool|device)\s+([0-9A-F]{2})\b", line)
        if m:
            entries.append((int(m.group(1)) / 1000.0, m.group(2), int(m.group(3), 16)))
    for i, (ms, who, b) in enumerate(entries):
        if who == "tool" and b == ord("C"):
            answer = [t for t, w, _ in entries[i + 1:] if w == "device"][:2]
            return ms, answer
    return None, []


def trace_times(text):
    """(the tool's "C" sent, [(ms, byte or None) for the reads after it]) from --trace."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"\s*(\d+) > 43 C", line)
        if m:
            reads = []
            for after in lines[i + 1:i + 3]:
                r = re.match(r"\s*(\d+) < (\S+)", after)
                if r:
                    reads.append((int(r.group(1)), None if r.group(2) == "--" else r.group(2)))
            return int(m.group(1)), reads
    return None, []


def one_run(build, cli, faults):
    args = [f"{build}/trelvin2-sim", "--reset-now", "--once", "--transcript"]
    for fault in faults:
        args += ["--fault", fault]
    sim = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    pty = sim.stdout.readline().strip()
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, "trace.txt")
        status = subprocess.run([cli, "--port", pty, "--trace", trace], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=60).returncode
        with open(trace) as f:
            trace_text = f.read()
    if status != 0:
        sim.terminate()  # a unit that failed never starts the firmware: the simulator goes on
    out, _ = sim.communicate(timeout=30)
    return status, sim_times(out), trace_times(trace_text)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    clis = sys.argv[3:] or [f"{build}/trelvin2-cli"]
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {' '.join(f.read().split()[:3])}")
    for name, faults in CASES.items():
        # With several programs the runs alternate, so each meets the same machine.
        results = {cli: {"failed": 0, "taken": []} for cli in clis}
        for _ in range(runs):
            for cli in clis:
                status, (c_at_device, answer), (c_sent, reads) = one_run(build, cli, faults)
                if status == 0:
                    if len(reads) == 2:
                        results[cli]["taken"].append((reads[0][0] - c_sent, reads[1][0] - c_sent))
                    continue
                results[cli]["failed"] += 1
                device = (f"C taken at {c_at_device:.1f} ms, answered "
                          + " / ".join(f"+{t - c_at_device:.1f}" for t in answer) + " ms"
                          if c_at_device is not None else "no C")
                tool = (f"C sent at {c_sent} ms, reads ended "
                        + ", ".join(f"+{t - c_sent} ms {'--' if b is None else b}" for t, b in reads)
                        if c_sent is not None else "no C")
                print(f"  {name}, {cli}: failed, status {status}; device (its clock): {device}; "
                      f"tool: {tool}")
        for cli, r in results.items():
            taken = r["taken"]
            print(f"{name}, {cli}: {runs - r['failed']} of {runs} succeeded")
            if taken:
                print(f"  the tool took the bytes (its trace, whole ms after its C): median "
                      f"+{statistics.median(a for a, _ in taken)} / "
                      f"+{statistics.median(b for _, b in taken)}, latest "
                      f"+{max(a for a, _ in taken)} / +{max(b for _, b in taken)} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
