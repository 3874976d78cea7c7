#!/usr/bin/env python3
"""Two Trelvin 2 in gpsim (build/trelvin2-chip) at once through one trelvin2-cli, against one chip
alone: the check of a station against the real loader.

    bench/chip_station.py BUILD [RUNS]

Each run updates one chip alone (`trelvin2-cli --port LINK --trace ...`) and then two chips at
once (`trelvin2-cli --port LINK1,LINK2 --trace ...`, one trace per port), all reset at once, the
loader answering the first "D". Prints start to "S" on the wire from each trace, the wall time of
each run, and the station's ratio to the lone chip.
"""
import glob
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device",
                                "tests"))
import chip  # noqa: E402
from chip_figures import s_time_ms  # noqa: E402


def update(build, folder, links, name):
    for old in glob.glob(os.path.join(folder, name + "*")):
        os.remove(old)
    chips = [chip.Chip(build, link, "--reset-now") for link in links]
    started = time.monotonic()
    result = subprocess.run([os.path.join(build, "trelvin2-cli"), "--port", ",".join(links),
                             "--baud", "19200", "--framing", "8E1", "--trace",
                             os.path.join(folder, name + ".trace")],
                            capture_output=True, text=True, timeout=120)
    wall_ms = (time.monotonic() - started) * 1000
    for device in chips:
        device.stop()
    assert result.returncode == 0, result.stdout + result.stderr
    traces = sorted(glob.glob(os.path.join(folder, name + "*.trace")))
    assert len(traces) == len(links), traces
    return wall_ms, [s_time_ms(trace) for trace in traces]


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    base = chip.link_path(folder)
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {f.read().split()[0]}")
    lone_wall, lone_s, station_wall, station_s = [], [], [], []
    for i in range(runs):
        wall, s_ms = update(build, folder, [base + "a"], f"lone{i}")
        lone_wall.append(wall)
        lone_s += s_ms
        wall, s_ms = update(build, folder, [base + "a", base + "b"], f"station{i}")
        station_wall.append(wall)
        station_s += s_ms
        print(f"run {i + 1}: alone {lone_wall[-1]:.1f} ms (S at {lone_s[-1]:.1f} ms); two at once "
              f"{station_wall[-1]:.1f} ms (S at {', '.join(f'{t:.1f}' for t in s_ms)} ms)")
    print(f"start to \"S\", median: alone {statistics.median(lone_s):.1f} ms, each of two at once "
          f"{statistics.median(station_s):.1f} ms (ratio "
          f"{statistics.median(station_s) / statistics.median(lone_s):.3f})")
    print(f"wall time, median: alone {statistics.median(lone_wall):.1f} ms, two at once "
          f"{statistics.median(station_wall):.1f} ms (ratio "
          f"{statistics.median(station_wall) / statistics.median(lone_wall):.3f})")


if __name__ == "__main__":
    main()
