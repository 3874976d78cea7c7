#!/usr/bin/env python3
"""Figures of the Trelvin 2 in gpsim (build/trelvin2-chip):

  - a whole update through trelvin2-cli against the chip and against trelvin2-sim (both reset at
    once, the loader answering the first "D"): start to "S" on the wire, from the CLI's trace,
    as a ratio to the protocol's floor; and gpsim's CPU share during the update
  - the application's bit time on the TX pin at each of the nine rates, from the pin's edges in
    simulated cycles, against the nominal rate

    bench/chip_figures.py BUILD [RUNS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device",
                                "tests"))
import chip  # noqa: E402

FLOOR_MS = 1110.2  # as bench_update_time prints it: connect wait, code pauses, bytes, work
INSTRUCTION_HZ = 10_000_000


def s_time_ms(trace):
    for line in open(trace, encoding="utf-8", errors="replace"):
        fields = line.split()
        if len(fields) >= 3 and fields[1] == ">" and fields[2] == "53":
            return float(fields[0])
    raise RuntimeError(f"no S in {trace}")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def gpsim_pid(launcher_pid):
    out = subprocess.run(["pgrep", "-P", str(launcher_pid), "-x", "gpsim"], capture_output=True,
                         text=True).stdout.split()
    return int(out[0])


def update_against_chip(build, folder, i):
    link = chip.link_path(folder)
    trace = os.path.join(folder, f"chip{i}.trace")
    device = chip.Chip(build, link, "--reset-now")
    pid = gpsim_pid(device.process.pid)
    ticks, start = cpu_ticks(pid), time.monotonic()
    result, _ = chip.run_cli(build, link, 19200, "8E1", "--trace", trace)
    share = (cpu_ticks(pid) - ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
    device.stop()
    assert result.returncode == 0, result.stdout
    return s_time_ms(trace), share


def update_against_sim(build, folder, i):
    link = chip.link_path(folder) + "sim"
    trace = os.path.join(folder, f"sim{i}.trace")
    sim = subprocess.Popen([os.path.join(build, "trelvin2-sim"), "--link", link, "--reset-now",
                            "--once"], stdout=subprocess.PIPE, text=True)
    sim.stdout.readline()
    result, _ = chip.run_cli(build, link, 19200, "8E1", "--trace", trace)
    sim.communicate(timeout=10)
    assert result.returncode == 0, result.stdout
    return s_time_ms(trace)


def bit_times(build, folder):
    """Updates one chip to each rate (8N1) and has it echo 0x55, whose frame has an edge at
    every bit boundary: from the start bit's falling edge to the stop bit's rising edge are nine
    bit times."""
    flash = os.path.join(folder, "rates.bin")
    rows = []
    for rate in chip.RATES:
        link = chip.link_path(folder)
        edges = os.path.join(folder, f"edges-{rate}")
        device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--edges", edges)
        result, _ = chip.run_cli(build, link, rate, "8N1")
        assert result.returncode == 0, result.stdout
        device.wait_for_line(lambda line: line.startswith("chip: application started"), 10)
        answer = device.echo(rate, "8N1", b"\x55")
        device.stop()
        assert answer == b"\x55", answer
        # The echo is the last frame on the pin: ten edges, the start bit's falling one first,
        # the stop bit's rising one last.
        frame = [tuple(map(int, line.split())) for line in open(edges)][-10:]
        assert [level for _, level in frame] == [0, 1] * 5, frame
        bit_cycles = (frame[-1][0] - frame[0][0]) / 9
        rows.append((rate, INSTRUCTION_HZ / bit_cycles, bit_cycles))
    return rows


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {f.read().split()[0]}")
    chip_runs = [update_against_chip(build, folder, i) for i in range(runs)]
    sim_runs = [update_against_sim(build, folder, i) for i in range(runs)]
    chip_ms = statistics.median(t for t, _ in chip_runs)
    sim_ms = statistics.median(sim_runs)
    share = statistics.median(s for _, s in chip_runs)
    print(f"start to \"S\", median of {runs}: chip {chip_ms:.1f} ms (ratio {chip_ms / FLOOR_MS:.3f}"
          f" to the floor of {FLOOR_MS} ms), trelvin2-sim {sim_ms:.1f} ms (ratio "
          f"{sim_ms / FLOOR_MS:.3f}); chip / sim {chip_ms / sim_ms:.3f}")
    print(f"  chip runs: {', '.join(f'{t:.0f}' for t, _ in chip_runs)} ms; sim runs: "
          f"{', '.join(f'{t:.0f}' for t in sim_runs)} ms")
    print(f"gpsim's CPU share during the update (of one core), median: {share * 100:.1f} %"
          f" (runs: {', '.join(f'{s * 100:.0f}' for _, s in chip_runs)} %)")
    print("rate      measured on the TX pin   cycles a bit   error")
    for rate, measured, cycles in bit_times(build, folder):
        print(f"{rate:>6}    {measured:>12.1f} baud   {cycles:>10.2f}   "
              f"{(measured - rate) / rate * 100:+.2f} %")
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {f.read().split()[0]}")


if __name__ == "__main__":
    main()
