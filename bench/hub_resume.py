#!/usr/bin/env python3
"""An adapter that comes back to its hub port in a batch: the time from its new node's
appearance in the guest to the first byte trelvin2-cli sends it. Runs the drivers test's hub
case (tests/drivers/drivers.py BUILD hub, one guest boot each) RUNS times and gathers the figure
it prints: the kernel's log time of "now attached to ttyUSBn" and the simulator's transcript time
of the tool's first byte, both mapped to the host's clock (README.md, "An adapter back at its
place").

    bench/hub_resume.py BUILD_DIR [RUNS]
"""
import os
import re
import statistics
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURE = re.compile(r"adapter back: device_add to the node ([\d.]+) s; the node to the tool's "
                    r"first byte (-?\d+) ms \(± (\d+) ms")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    with open("/proc/loadavg") as f:
        print(f"load at the start: {f.read().split()[0]}")
    gaps, nodes = [], []
    for run in range(1, runs + 1):
        result = subprocess.run([sys.executable, os.path.join(TOP, "tests", "drivers",
                                                              "drivers.py"), build, "hub"],
                                capture_output=True, text=True)
        found = FIGURE.search(result.stdout)
        if result.returncode != 0 or not found:
            print(f"run {run}: the case failed (status {result.returncode})\n" +
                  result.stdout[-2000:])
            return 1
        nodes.append(float(found.group(1)) * 1000)
        gaps.append(int(found.group(2)))
        print(f"run {run}: device_add to the node {nodes[-1]:.0f} ms, the node to the first "
              f"byte {gaps[-1]} ms (± {found.group(3)} ms)")
    print(f"the node to the first byte, median (min, max): {statistics.median(gaps):.0f} ms "
          f"({min(gaps)}, {max(gaps)}); device_add to the node: "
          f"{statistics.median(nodes):.0f} ms ({min(nodes):.0f}, {max(nodes):.0f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
