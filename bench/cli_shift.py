#!/usr/bin/env python3
"""A shift on a production line: trelvin2-cli --repeat against trelvin2-sim serving unit after
unit, with refusing units, dead lines and silent units mixed in at random.

    bench/private_ports bench/cli_shift.py BUILD_DIR [UNITS [SEED]]
    bench/private_ports bench/cli_shift.py BUILD_DIR --demo

Defaults: 500 units (about 40 minutes), seed 25. --demo runs 20 units with a seed whose row has
every kind of unit (about 2 minutes). Run through bench/private_ports (as root): /var/lock is then
the run's own, so the lock files it checks are only the tool's, and other engineers' tests do not
see them.

`trelvin2-sim --devices UNITS+1 --reset-now --random-faults SEED` names each unit's faults as it
comes on the line ("fault N: ..."); `trelvin2-cli --repeat --json` (no count: it is ended with
Ctrl-C's signal once the last unit is done, so that it can be measured while it still runs)
configures 19200 baud 8E1. Checked:

  - every unit's JSON line present, numbered in order, with the result its faults give (a silent
    unit is no unit for the tool: it has no line, the next unit takes its number);
  - every sound unit's firmware started with 19200 baud 8E1, no violation from the tool;
  - the tool's open descriptors, resident memory and the lock files in /var/lock the same at the
    end as after the first unit;
  - the wall time per sound unit (from the line before to its own) of the last 50 sound units
    within 2 % of the first 50 (medians; the machine's stalls are shown beside it).
"""
import json
import os
import queue
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

from proc_figures import rss_kib

DEMO_UNITS = 20
# Resident memory may move by a page or two as the allocator reuses its arenas; a leak of a few
# bytes a unit over 500 units shows above this.
RSS_SLACK_KIB = 16
TIME_SLACK = 0.02  # last 50 against the first 50
WINDOW = 50
# A silent unit costs the tool its 30-s connect wait (and the sim takes it off after 32 s); a
# sound one about 4.2 s; the run is given up when no unit ends for this long.
LONGEST_UNIT_S = 90

# What the tool makes of each refusal the sim draws (sim/unit_faults.cpp), by exit status.
REFUSAL_STATUS = {"wrong:code#1": 5, "reply:A#1=A?": 6, "reply:C#1=C?": 6,
                  "reply:B#1=B?": 7, "reply:W#1=W?": 7, "reply:W#3=W?": 7}
RESULT_NAME = {0: "success", 5: "code-refused", 6: "erase-refused", 7: "program-refused"}


def dead_line_status(after_byte):
    """The tool's bytes at 19200 8E1: "D" (1), the code (2-4), the erase's "A" and address (5-8)
    and "C" (9), then the three blocks (10-51); the reply to the last byte before the line died
    never comes, so the step that byte belongs to fails."""
    if after_byte <= 4:
        return 5
    if after_byte <= 9:
        return 6
    return 7


def expected_status(faults):
    if faults == "none":
        return 0
    if faults in REFUSAL_STATUS:
        return REFUSAL_STATUS[faults]
    if faults.startswith("dead="):
        return dead_line_status(int(faults[5:]))
    raise ValueError(f"unknown fault {faults}")


class Mt19937:
    """std::mt19937 as the simulator seeds it (init_genrand), to find a demo seed."""

    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed
        for i in range(1, 624):
            self.mt[i] = (1812433253 * (self.mt[i - 1] ^ (self.mt[i - 1] >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def next(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
                self.mt[i] = self.mt[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        return y ^ (y >> 18)


def kinds_of_row(seed, units):
    """The kinds (refusal, dead, silence, none) of the first units as sim/unit_faults.cpp draws
    them: 80, 50 and 20 of a thousand."""
    engine, kinds = Mt19937(seed), set()
    for _ in range(units):
        kind = engine.next() % 1000
        engine.next()  # the details
        kinds.add("refusal" if kind < 80 else "dead" if kind < 130 else "silence" if kind < 150
                  else "none")
    return kinds


def demo_seed(units):
    """The first seed whose row of units has every kind, with the silent one not last."""
    for seed in range(1, 100000):
        if len(kinds_of_row(seed, units - 1)) == 4:
            return seed
    raise RuntimeError("no demo seed")


def descriptors(pid):
    fds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            fds[int(fd)] = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            pass
    # Pipes and sockets carry inode numbers that are the same ones all along; a pty is its path.
    return dict(sorted(fds.items()))


def lock_files():
    return sorted(os.listdir("/var/lock"))


def sample(pid):
    return {"rss_kib": rss_kib(pid), "fds": descriptors(pid), "locks": lock_files(),
            "load": os.getloadavg()[0]}


def quiet_machine_stalls(seconds=5.0):
    """The machine's own stalls: 1-ms sleeps over a few seconds, the worst overshoot in ms."""
    worst, end = 0.0, time.monotonic() + seconds
    while time.monotonic() < end:
        t = time.monotonic()
        time.sleep(0.001)
        worst = max(worst, (time.monotonic() - t - 0.001) * 1000)
    return worst


class SimReader(threading.Thread):
    """Collects the simulator's numbered lines as they come."""

    def __init__(self, stream, log):
        super().__init__(daemon=True)
        self.stream = stream
        self.log = log
        self.faults, self.firmware, self.violations = {}, {}, []
        self.lock = threading.Lock()

    def run(self):
        for line in self.stream:
            line = line.rstrip("\n")
            self.log.write(line + "\n")
            self.log.flush()
            with self.lock:
                if m := re.match(r"^fault (\d+): (.*)$", line):
                    self.faults[int(m[1])] = m[2]
                elif m := re.match(r"^firmware (\d+): (.*)$", line):
                    self.firmware[int(m[1])] = m[2]
                elif m := re.match(r"^violation (\d+): (.*)$", line):
                    self.violations.append(line)


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args[0] if args else "build")
    if len(args) > 1 and args[1] == "--demo":
        units = DEMO_UNITS
        seed = demo_seed(units)
    else:
        units = int(args[1]) if len(args) > 1 else 500
        seed = int(args[2]) if len(args) > 2 else 25
    window = min(WINDOW, max(1, units // 4))
    print(f"{units} units, seed {seed}; the machine's worst 1-ms sleep overshoot over 5 s before: "
          f"{quiet_machine_stalls():.1f} ms", flush=True)

    # One unit more than measured: the tool's call after the last unit finds a device, not a
    # closed pty, while the run is measured and ended. The simulator stands in for devices, which
    # are never held up by a busy machine: it runs as a real-time process where it may (as gpsim
    # does for the chip), so that a late answer is the tool's doing, not the stand-in's. The tool
    # runs as a user starts it. Both keep their records: the transcript and the tool's trace.
    realtime = ["chrt", "-f", "1"] if os.geteuid() == 0 else []
    sim = subprocess.Popen([*realtime, f"{build}/trelvin2-sim", "--devices", str(units + 1),
                            "--reset-now", "--random-faults", str(seed), "--transcript"],
                           stdout=subprocess.PIPE, text=True)
    pty = sim.stdout.readline().strip()
    reader = SimReader(sim.stdout, open(os.path.join(build, "cli_shift.sim.log"), "w"))
    reader.start()
    human_log = open(os.path.join(build, "cli_shift.human.log"), "w")
    cli = subprocess.Popen([f"{build}/trelvin2-cli", "--port", pty, "--baud", "19200",
                            "--framing", "8E1", "--repeat", "--json", "--trace",
                            os.path.join(build, "cli_shift.trace")],
                           stdout=subprocess.PIPE, stderr=human_log, text=True)
    json_lines = line_queue(cli.stdout)
    started = time.monotonic()
    results, arrivals, first, last = [], [], None, None
    problems = []
    try:
        while True:
            with reader.lock:
                done = units in reader.firmware
                silent = sum(1 for n in range(1, units + 1) if reader.faults.get(n) == "silence")
            if done and len(results) >= units - silent:
                last = sample(cli.pid)
                break
            # The last unit's JSON line may come before the simulator has taken the unit off the
            # line: look again soon rather than wait for the next unit's line.
            line = read_line(json_lines, 0.2)
            if line is None:
                if time.monotonic() - (arrivals[-1] if arrivals else started) > LONGEST_UNIT_S:
                    problems.append(f"no unit ended within {LONGEST_UNIT_S} s after unit "
                                    f"{len(results)}")
                    break
                continue
            arrivals.append(time.monotonic())
            results.append(json.loads(line))
            if len(results) == 1:
                first = sample(cli.pid)
            if len(results) % 25 == 0:
                print(f"  {len(results)} units of the tool after {time.monotonic() - started:.0f} s, "
                      f"resident {rss_kib(cli.pid)} KiB", flush=True)
    finally:
        cli.send_signal(signal.SIGINT)
        cli_status = cli.wait(timeout=30)
        # The tool's JSON lines after the measured ones: a unit it finished before Ctrl-C came.
        extra = []
        while (line := read_line(json_lines, 5)) is not None:
            record = json.loads(line)
            if record.get("result") != "summary":  # the batch's summary ends the stream
                extra.append(record)
        sim.send_signal(signal.SIGTERM)
        sim.wait(timeout=30)
        reader.join(timeout=5)
    wall_s = time.monotonic() - started

    # The tool's units are the sim's units that were not silent, in order.
    tool_units = [n for n in range(1, units + 1) if reader.faults.get(n) != "silence"]
    counts = {"sound": 0, "refusal": 0, "dead": 0, "silence": 0}
    for n in range(1, units + 1):
        f = reader.faults.get(n, "?")
        counts["sound" if f == "none" else "silence" if f == "silence"
               else "dead" if f.startswith("dead=") else "refusal"] += 1
    if len(results) != len(tool_units):
        problems.append(f"{len(results)} JSON lines for {len(tool_units)} units that answered")
    wrong_units = []
    sound_times, sound_reset_to_start = [], []
    for i, (result, sim_unit) in enumerate(zip(results, tool_units)):
        faults = reader.faults[sim_unit]
        want = expected_status(faults)
        got = (result.get("unit"), result.get("exit_status"), result.get("result"),
               result.get("rate"), result.get("framing"), result.get("port"))
        if got != (i + 1, want, RESULT_NAME[want], 19200, "8E1", pty):
            problems.append(f"unit {i + 1} (sim unit {sim_unit}, {faults}): {result}")
            wrong_units.append(i + 1)
        firmware = reader.firmware.get(sim_unit, "")
        if want == 0 and not firmware.startswith("19200 baud 8E1"):
            problems.append(f"sim unit {sim_unit}: firmware {firmware!r}")
        if want != 0 and firmware != "not started":
            problems.append(f"sim unit {sim_unit} ({faults}): firmware {firmware!r}")
        # A sound unit's wall time: from the line before, when no silent unit lay between.
        if (want == 0 and result.get("result") == "success" and i > 0 and
                reader.faults.get(sim_unit - 1) != "silence"):
            sound_times.append((arrivals[i] - arrivals[i - 1]) * 1000)
            sound_reset_to_start.append(result["reset_to_start_s"] * 1000)
    if reader.violations:
        problems.append(f"{len(reader.violations)} violations, first: {reader.violations[0]}")

    print(f"wall time {wall_s:.0f} s; sim units {units}: {counts['sound']} sound, "
          f"{counts['refusal']} refusing, {counts['dead']} dead lines, {counts['silence']} silent; "
          f"{len(results)} JSON lines (+{len(extra)} after the measured units); "
          f"tool ended with status {cli_status} on Ctrl-C's signal")
    if first and last:
        for key, name in (("fds", "open descriptors"), ("locks", "lock files")):
            same = first[key] == last[key]
            print(f"{name}: after unit 1 {first[key]}; at the end {last[key]}: "
                  f"{'the same' if same else 'DIFFERENT'}")
            if not same:
                problems.append(f"{name} differ")
        growth = last["rss_kib"] - first["rss_kib"]
        print(f"resident memory: after unit 1 {first['rss_kib']} KiB, at the end "
              f"{last['rss_kib']} KiB ({growth:+d} KiB)")
        if growth > RSS_SLACK_KIB:
            problems.append(f"resident memory grew by {growth} KiB")
        print(f"load average after unit 1 {first['load']:.1f}, at the end {last['load']:.1f}")
    if len(sound_times) >= 2 * window:
        head, tail = sound_times[:window], sound_times[-window:]
        ratio = statistics.median(tail) / statistics.median(head)
        print(f"wall time per sound unit (ms), first {window}: median {statistics.median(head):.1f} "
              f"(min {min(head):.1f}, max {max(head):.1f}); last {window}: median "
              f"{statistics.median(tail):.1f} (min {min(tail):.1f}, max {max(tail):.1f}); "
              f"ratio {ratio:.4f} (aim within {1 - TIME_SLACK:.2f} to {1 + TIME_SLACK:.2f})")
        head_r, tail_r = sound_reset_to_start[:window], sound_reset_to_start[-window:]
        print(f"reset prompt to start byte (ms), median: first {window} "
              f"{statistics.median(head_r):.1f}, last {window} {statistics.median(tail_r):.1f}")
        if abs(ratio - 1) > TIME_SLACK:
            problems.append(f"last {window} sound units took {ratio:.4f} of the first {window}")
    else:
        problems.append(f"only {len(sound_times)} sound units timed")
    print(f"the machine's worst 1-ms sleep overshoot over 5 s after: {quiet_machine_stalls():.1f} ms")
    for problem in problems:
        print(f"PROBLEM: {problem}")
    for unit in wrong_units[:5]:
        print(f"the tool's trace of unit {unit}:")
        print(unit_trace(os.path.join(build, "cli_shift.trace"), unit))
    print("all units present and right, the process the same at the end" if not problems
          else f"{len(problems)} problems")
    return 0 if not problems else 1


def unit_trace(path, unit):
    """The tool's trace lines of one unit (from its "# Einheit N" note to the next)."""
    lines, inside = [], False
    with open(path, errors="replace") as f:
        for line in f:
            if "# Einheit " in line:
                inside = line.split("# Einheit ")[1].strip() == str(unit)
            if inside:
                lines.append(line.rstrip("\n"))
    return "\n".join(lines[-60:])


def line_queue(stream):
    """The lines of stream, as they come, in a queue; None at its end."""
    lines = queue.Queue()

    def pump():
        for line in stream:
            lines.put(line)
        lines.put(None)

    threading.Thread(target=pump, daemon=True).start()
    return lines


def read_line(lines, seconds):
    """The next line, or None when none comes within seconds (or the stream ended)."""
    try:
        return lines.get(timeout=seconds)
    except queue.Empty:
        return None


if __name__ == "__main__":
    sys.exit(main())
