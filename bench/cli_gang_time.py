#!/usr/bin/env python3
"""trelvin2-cli on several ports at once against one trelvin2-sim each, every unit reset at once.

    bench/cli_gang_time.py build [rounds] [ports]

Each round (default 5 rounds, 8 ports):
  lone        one port alone: `trelvin2-cli --port PTY`, one unit;
  station     all ports at once: `trelvin2-cli --port PTY1,...,PTY8`, one unit each;
  one by one  the same ports one after the other, a lone run each.
Prints per round the wall time of each (process start to end), the station's ratio to the lone
port (aim: at most 1.10), the CPU time of the trelvin2-cli process (user + system, from wait4)
per port, the spread of the gaps between the three security-code bytes on every port (from each
simulator's --transcript: aim 2 and 12 ms), and beside them the machine's own: a bare 1000 ms
sleep, timed in the same run.
"""
import os
import re
import statistics
import subprocess
import sys
import time

BYTE = re.compile(r"^\s*(\d+) us  tool -> device  ([0-9A-F]{2})")


def start_sims(build, count):
    sims = []
    for _ in range(count):
        sim = subprocess.Popen([f"{build}/trelvin2-sim", "--once", "--reset-now", "--transcript"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sims.append((sim, sim.stdout.readline().strip()))
    return sims


def code_gaps_ms(transcript):
    """The gaps between the three code bytes: the tool's first three bytes after its last 'D'."""
    tool = [(int(m.group(1)), m.group(2)) for m in map(BYTE.match, transcript.splitlines()) if m]
    last_d = max(i for i, (_, value) in enumerate(tool) if value == "44")
    code = tool[last_d + 1:last_d + 4]
    return (code[1][0] - code[0][0]) / 1000, (code[2][0] - code[1][0]) / 1000


def run_cli(build, ports):
    """Wall time in ms and CPU time in ms of one trelvin2-cli run on ports; its exit status."""
    started = time.monotonic()
    cli = subprocess.Popen([f"{build}/trelvin2-cli", "--port", ",".join(ports), "--baud", "19200",
                            "--framing", "8E1", "--json"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(cli.pid, 0)
    wall = (time.monotonic() - started) * 1000
    cli.returncode = os.waitstatus_to_exitcode(status)
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, cli.returncode


def finish(sims):
    gaps = []
    for sim, _ in sims:
        transcript, _ = sim.communicate(timeout=30)
        gaps.append(code_gaps_ms(transcript))
    return gaps


def spread(values):
    return f"{statistics.median(values):7.1f} (min {min(values):.1f}, max {max(values):.1f})"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    lone, station, one_by_one, sleeps = [], [], [], []
    lone_cpu, station_cpu = [], []
    gaps_by_port = [[] for _ in range(count)]
    failures = 0
    print(f"{'round':>5}  {'lone ms':>8}  {'station ms':>10}  {'ratio':>5}  {'one by one ms':>13}  "
          f"{'CPU/port lone':>13}  {'CPU/port station':>16}  {'sleep 1000':>10}")
    for number in range(1, rounds + 1):
        sims = start_sims(build, 1)
        wall, cpu, status = run_cli(build, [sims[0][1]])
        failures += status != 0
        finish(sims)
        lone.append(wall)
        lone_cpu.append(cpu)

        sims = start_sims(build, count)
        wall, cpu, status = run_cli(build, [pty for _, pty in sims])
        failures += status != 0
        for port, gaps in enumerate(finish(sims)):
            gaps_by_port[port].append(gaps)
        station.append(wall)
        station_cpu.append(cpu / count)

        sims = start_sims(build, count)
        started = time.monotonic()
        for _, pty in sims:
            failures += run_cli(build, [pty])[2] != 0
        one_by_one.append((time.monotonic() - started) * 1000)
        finish(sims)

        started = time.monotonic()
        time.sleep(1.0)
        sleeps.append((time.monotonic() - started) * 1000)
        print(f"{number:>5}  {lone[-1]:8.1f}  {station[-1]:10.1f}  {station[-1] / lone[-1]:5.3f}  "
              f"{one_by_one[-1]:13.1f}  {lone_cpu[-1]:13.1f}  {station_cpu[-1]:16.1f}  "
              f"{sleeps[-1]:10.2f}")
    print(f"median  lone {statistics.median(lone):.1f} ms, station of {count} "
          f"{statistics.median(station):.1f} ms: ratio "
          f"{statistics.median(station) / statistics.median(lone):.3f} (aim <= 1.10); one by one "
          f"{statistics.median(one_by_one):.1f} ms "
          f"({statistics.median(one_by_one) / statistics.median(station):.1f} x the station)")
    print(f"CPU of trelvin2-cli per port: lone {statistics.median(lone_cpu):.1f} ms, in the "
          f"station {statistics.median(station_cpu):.1f} ms")
    print(f"the machine's own: sleep 1000 ms took {spread(sleeps)} ms")
    print("code byte gaps per port in the station, ms (aim 2 and 12, each within 1 ms):")
    for port, gaps in enumerate(gaps_by_port):
        first = [g[0] for g in gaps]
        second = [g[1] for g in gaps]
        print(f"  port {port + 1}: {spread(first)}   {spread(second)}")
    print(f"runs that did not end with status 0: {failures}")


if __name__ == "__main__":
    main()
