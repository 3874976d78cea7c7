#!/usr/bin/env python3
"""The update through real kernel serial drivers, in the Linux guest of tests/drivers:

  - reset prompt to start byte ("S"), trelvin2-cli's own reset_to_start_s, through ttyUSB0
    (ftdi_sio, QEMU's FT232B) and through ttyS1 (8250, QEMU's 16550A), each against a
    trelvin2-sim that answers the first "D"; beside it the same on the host over a pty; each as
    a ratio to the protocol's floor
  - the turnaround: from the last byte of a loader's acknowledgement on the line to the tool's
    next command byte, from the simulator's transcript (erase and programming, 10 a run)
  - the guest's and the host's own sleeps of 2 ms and 100 ms (guest_probe sleep), the machine's
    timing beside the figures
  - ttyS1 once more with the UART's receive trigger at one byte set by hand through
    /sys/class/tty/ttyS1/rx_trig_bytes before the runs, beside the first ttyS1 runs, in which the
    tool lowers it from the driver's 8 bytes itself: both should match (at 8 bytes a reply of two
    raises the interrupt only at the FIFO's timeout of about four characters, about 2 ms)

    bench/drivers_figures.py BUILD [RUNS]      (one guest boot, as root)
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "drivers"))
import drivers  # noqa: E402
import guest as guest_module  # noqa: E402

FLOOR_MS = 1110.2  # as bench_update_time prints it: connect wait, code pauses, bytes, work


def turnarounds(lines):
    """Reply's last byte to the tool's next byte, in ms, for each acknowledgement "X!"."""
    events = []
    for line in lines:
        fields = line.split()
        # "     1234567 us  device -> tool  21 '!'"
        if len(fields) >= 6 and fields[1] == "us" and fields[3] == "->":
            events.append((int(fields[0]), fields[2], fields[6] if len(fields) > 6 else ""))
    gaps = []
    for i in range(1, len(events) - 1):
        when, source, char = events[i]
        following = events[i + 1]
        # Not after "L!", the security reply: the tool waits its fixed 50 ms before it reads it.
        if (source == "device" and char == "'!'" and events[i - 1][2] != "'L'" and
                following[1] == "tool"):
            gaps.append((following[0] - when) / 1000.0)
    return gaps


FAILED = {}  # where: the results of updates that did not succeed


def cli_units(where, run, runs):
    """reset_to_start_s of the successful ones of runs single updates, in ms. An update that
    missed one of the protocol's limits (a 20-ms acknowledgement, in a guest whose emulated CPU
    the host stalled) is counted apart."""
    values = []
    for _ in range(runs):
        out = run()
        record = json.loads(out.strip().splitlines()[-1])
        if record["result"] == "success":
            values.append(record["reset_to_start_s"] * 1000.0)
        else:
            FAILED.setdefault(where, []).append(record["result"])
    return values


def describe(name, values):
    return (f"{name}: median {statistics.median(values):.1f} ms (min {min(values):.1f}, max "
            f"{max(values):.1f}), ratio {statistics.median(values) / FLOOR_MS:.3f} to the floor")


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    drivers.BUILD = build
    guest_module.skip_unless_possible(build)
    cli = os.path.join(build, "trelvin2-cli")
    probe = os.path.join(build, "guest_probe")
    print(f"load average at the start: {open('/proc/loadavg').read().split()[:3]}")

    host = drivers.sim("--devices", str(runs + 1), "--reset-now", "--transcript")
    try:
        pty = cli_units("pty", lambda: subprocess.run([cli, "--port", host.pty, "--json"],
                                                      capture_output=True, text=True).stdout,
                        runs)
    finally:
        pty_turns = turnarounds(host.stop())
    host_sleeps = [subprocess.run([probe, "sleep", ms, count], capture_output=True,
                                  text=True).stdout.strip() for ms, count in (("2", "50"),
                                                                               ("100", "10"))]

    devices = {node: drivers.sim("--devices", str(units + 1), "--reset-now", "--transcript")
               for node, units in (("ttyS1", 2 * runs), ("ttyUSB0", runs))}
    figures, turns = {}, {}
    trigger_default, trigger_from = "", 0
    try:
        with guest_module.Guest(build, ttyS1=devices["ttyS1"].pty,
                                adapters=[devices["ttyUSB0"].pty]) as guest:
            drivers.wait_for_node(guest, "/dev/ttyUSB0")
            for com, node in (("com1", "ttyUSB0"), ("com2", "ttyS1")):
                figures[node] = cli_units(
                    node, lambda: guest.run(f"trelvin2-cli --port {com} --json 2>/dev/null",
                                            60)[1], runs)
            guest_sleeps = [guest.check(f"guest_probe sleep {ms} {count}").strip()
                            for ms, count in (("2", "50"), ("100", "10"))]
            trigger = "/sys/class/tty/ttyS1/rx_trig_bytes"
            trigger_default = guest.check(f"cat {trigger}").strip()
            guest.check(f"echo 1 > {trigger}")
            trigger_from = len(devices["ttyS1"].lines)
            figures["ttyS1 trigger 1"] = cli_units(
                "ttyS1 trigger 1", lambda: guest.run("trelvin2-cli --port com2 --json 2>/dev/null",
                                                     60)[1], runs)
            guest.check(f"echo {trigger_default} > {trigger}")
    finally:
        for node, device in devices.items():
            lines = device.stop()
            if node == "ttyS1":
                turns["ttyS1 trigger 1"] = turnarounds(lines[trigger_from:])
                lines = lines[:trigger_from]
            turns[node] = turnarounds(lines)

    print(f"{runs} updates each, reset prompt to start byte (trelvin2-cli's reset_to_start_s):")
    print("  " + describe("pty on the host", pty))
    for node in ("ttyUSB0", "ttyS1", "ttyS1 trigger 1"):
        print("  " + describe(f"{node} in the guest", figures[node]))
    print(f"updates that failed: {FAILED or 'none'}")
    print("turnaround, a reply's last byte to the tool's next byte (simulator's transcript):")
    print(f"  (ttyS1's receive trigger: {trigger_default} bytes by default, then 1)")
    for name, values in (("pty", pty_turns), ("ttyUSB0", turns["ttyUSB0"]),
                         ("ttyS1", turns["ttyS1"]), ("ttyS1 trigger 1", turns["ttyS1 trigger 1"])):
        print(f"  {name}: median {statistics.median(values):.2f} ms, max {max(values):.2f} ms "
              f"({len(values)} gaps)")
    print(f"sleeps of 2 ms x50 and 100 ms x10, min median max: host {host_sleeps}, "
          f"guest {guest_sleeps}")
    print(f"load average at the end: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main()
