#!/usr/bin/env python3
"""trelvin2-cli on many ports at once against one trelvin2-sim each, every unit reset at once,
beside one port alone in the same run, optionally with a compile running beside it.

    [bench/private_ports] bench/cli_station_time.py BUILD [--rounds 5] [--ports 8,16,32,64]
        [--compile] [--one-by-one] [--tool-gaps] [--named [port|file]] [--sims realtime|normal]
        [--idle-processes N]

The simulators stand in for devices, which a busy PC does not hold up: started by root, each
trelvin2-sim runs as a real-time process (`chrt -f 1`, SCHED_FIFO priority 1, as the chip bench
runs gpsim), so that a station's ratio to one port measures the tool, not 64 simulators sharing
the cores with it. `--sims normal` runs them as any process; the header names the policy each
simulator was found with. Run as root through bench/private_ports, the tool's lock files go to a
/var/lock of the run's own.

Each round runs, in this order:
  lone        one port alone: `trelvin2-cli --port PTY`, one unit;
  stations    for each count of --ports, that many ports at once
              (`trelvin2-cli --port PTY1,...,PTYn`), one unit each; with --named also as named
              sockets, `--port s1=PTY1,...,sn=PTYn` (--named file: the same in a station file,
              `--station FILE`), the two in turn first from round to round, each with
              simulators of its own and its ratio to the same lone port;
  one by one  (--one-by-one) the largest station's ports one after the other, a lone run each;
  bare sleeps the machine's own: 1000 ms, and 2-ms and 12-ms sleeps as the code's gaps;
  fixed work  the machine's own CPU: build/bench_fixed_work, a fixed piece of work in as many
              bursts as a lone unit wakes, from a fresh process, three times.
Wall time is process start to end. CPU is that of the trelvin2-cli process (user + system, from
wait4): for the lone port it includes the process's start, for a station it is divided by the
count. Beside them, the fixed work's CPU: its least is the work's own cost, and how far a
run lies above it is what the machine adds to a short process that wakes now and then. The code
gaps are those between the three security-code bytes on every port, from each
simulator's --transcript (aim 2 and 12 ms), shown beside the bare 2-ms and 12-ms sleeps. A
simulator starved of CPU reads late and sees two bytes at once (0.52 ms apart, one byte's time);
--tool-gaps also preloads build/libbench_write_stamps.so into trelvin2-cli and reports the gaps as
the tool wrote them, which is what a real device would see, and from the same stamps where a
station's wall time goes: process start to the first byte, the first bytes' spread over the
ports, the longest port from its first byte to its last, and the last byte to the process's end.

--compile starts a loop of `g++ -O2` on a generated file (one per core, --compile-jobs to choose)
in a temporary folder before the first round and stops it after the last: a station PC that also
builds or runs the line's own software.

The load average (1 minute) is shown with each round and at the start and the end, and the
header counts the processes on the machine: the figures hold only for the load they were taken
at. The station's ports start one after another, and the station looks through every process
for one that has a line as its controlling terminal (once for all its ports), so a station's
start grows with the processes on the machine, the simulators among them; --idle-processes N
starts N sleeping processes beside it (a PC's own daemons and programs) to show how far.

Aims (bench/README.md): 64 ports at most 1.02 x one port on a quiet machine, 1.05 x beside the
compile, plain and named alike; a lone unit at most 10 ms of CPU with the process start, at
most 3 ms per unit in a station.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BYTE = re.compile(r"^\s*(\d+) us  tool -> device  ([0-9A-F]{2})")
BARE_SLEEPS_PER_ROUND = 20  # of each of 2 and 12 ms
FIXED_WORK_PER_ROUND = 3


SCHED_FIFO = 1
POLICY_NAMES = {0: "normal (SCHED_OTHER)", 1: "SCHED_FIFO", 2: "SCHED_RR", 3: "SCHED_BATCH",
                5: "SCHED_IDLE"}


def policy_and_priority(pid):
    """The scheduling policy and the real-time priority, fields 41 and 40 of /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[38]), int(fields[37])


def start_sims(build, count, realtime, policies=None):
    """count simulators, each with its pty; with realtime at SCHED_FIFO priority 1. Each one's
    policy and priority, as the system has it, goes into policies (a set) where given."""
    prefix = ["chrt", "-f", "1"] if realtime else []
    sims = []
    for _ in range(count):
        sim = subprocess.Popen([*prefix, f"{build}/trelvin2-sim", "--once", "--reset-now",
                                "--transcript"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sims.append((sim, sim.stdout.readline().strip()))
        if policies is not None:
            policies.add(policy_and_priority(sim.pid))
    return sims


def code_gaps(sent, per_ms):
    """The gaps in ms between the three code bytes: the first three of sent, (time, hex byte)
    pairs in the order written, after its last 'D'; time in units of 1/per_ms ms. None when sent
    holds no whole code."""
    last_d = max((i for i, (_, value) in enumerate(sent) if value == "44"), default=None)
    code = sent[last_d + 1:last_d + 4] if last_d is not None else []
    if len(code) < 3:
        return None
    return (code[1][0] - code[0][0]) / per_ms, (code[2][0] - code[1][0]) / per_ms


def code_gaps_ms(transcript):
    """The gaps as a simulator read them, from its transcript (times in us)."""
    tool = [(int(m.group(1)), m.group(2)) for m in map(BYTE.match, transcript.splitlines()) if m]
    return code_gaps(tool, 1000)


def port_arguments(ports, named, folder):
    """trelvin2-cli's arguments for ports: plain paths, or with named as sockets s1 to sn, on the
    command line ("port") or in a station file in folder ("file")."""
    if not named:
        return ["--port", ",".join(ports)]
    sockets = [f"s{number}={pty}" for number, pty in enumerate(ports, 1)]
    if named == "port":
        return ["--port", ",".join(sockets)]
    path = os.path.join(folder, "station.txt")
    with open(path, "w") as f:
        f.write("# the bench's sockets, one simulator each\n")
        f.write("".join(socket.replace("=", " = ") + "\n" for socket in sockets))
    return ["--station", path]


def run_cli(build, ports, stamps=None, named=None, folder=None):
    """Wall time in ms and CPU time in ms of one trelvin2-cli run on ports; its exit status.
    With stamps, a path: the time of each byte written goes there (build/libbench_write_stamps.so).
    With named, the ports are named sockets (port_arguments); the file, if one, is written first."""
    env = None
    if stamps:
        env = dict(os.environ, LD_PRELOAD=f"{os.path.abspath(build)}/libbench_write_stamps.so",
                   WRITE_STAMPS=stamps)
    arguments = port_arguments(ports, named, folder)
    started = time.monotonic()
    run_cli.started_ns = time.monotonic_ns()
    cli = subprocess.Popen([f"{build}/trelvin2-cli", *arguments, "--baud", "19200",
                            "--framing", "8E1", "--json"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(cli.pid, 0)
    wall = (time.monotonic() - started) * 1000
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, os.waitstatus_to_exitcode(status)


def read_stamps(stamps):
    """Each port's bytes as trelvin2-cli wrote them, (time in ns, hex byte), by descriptor."""
    written = {}
    with open(stamps) as f:
        for line in f:
            fd, value, ns = line.split()
            written.setdefault(fd, []).append((int(ns), value))
    return written


def tool_code_gaps_ms(written):
    """Each port's code gaps as trelvin2-cli wrote them (the stamps' times in ns)."""
    return [gaps for gaps in (code_gaps(port, 1e6) for port in written.values()) if gaps]


def timeline_ms(written, started_ns, wall_ms):
    """Where a station's wall time goes, from the stamps (CLOCK_MONOTONIC, as time.monotonic_ns):
    process start to the first byte on any port, the first bytes' spread over the ports (the
    ports start one after another), the longest port from its first byte to its last, and from
    the last byte on any port to the process's end."""
    firsts = [port[0][0] for port in written.values()]
    lasts = [port[-1][0] for port in written.values()]
    longest = max(port[-1][0] - port[0][0] for port in written.values())
    return ((min(firsts) - started_ns) / 1e6, (max(firsts) - min(firsts)) / 1e6, longest / 1e6,
            wall_ms - (max(lasts) - started_ns) / 1e6)


def finish(sims):
    """Each simulator's code gaps, None for one whose transcript has no whole code."""
    gaps = []
    for sim, _ in sims:
        transcript, _ = sim.communicate(timeout=60)
        gaps.append(code_gaps_ms(transcript))
    return gaps


def fixed_work_cpu(build, into):
    for _ in range(FIXED_WORK_PER_ROUND):
        work = subprocess.Popen([f"{build}/bench_fixed_work"])
        _, _, usage = os.wait4(work.pid, 0)
        into.append((usage.ru_utime + usage.ru_stime) * 1000)


def bare_sleeps(twos, twelves):
    for _ in range(BARE_SLEEPS_PER_ROUND):
        for ms, into in ((2, twos), (12, twelves)):
            started = time.perf_counter()
            time.sleep(ms / 1000)
            into.append((time.perf_counter() - started) * 1000)


COMPILE_SOURCE = """#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>
template <int N> struct Item {
  int a[N % 7 + 1];
  bool operator<(const Item& o) const { return a[0] < o.a[0]; }
};
template <int N> int Work() {
  std::vector<Item<N>> v(100);
  std::sort(v.begin(), v.end());
  std::map<std::string, Item<N>> m;
  m["x"] = v.front();
  std::ostringstream os;
  os << v.size() << m.size();
  return static_cast<int>(os.str().size());
}
"""


class CompileLoad:
    """`g++ -O2` on a generated file, again and again, in jobs processes of their own group."""

    def __init__(self, jobs):
        self.folder = tempfile.mkdtemp(prefix="trelvin2-bench-compile-")
        source = os.path.join(self.folder, "load.cpp")
        with open(source, "w") as f:
            f.write(COMPILE_SOURCE)
            f.write("int All() { return 0")
            for n in range(300):
                f.write(f" + Work<{n}>()")
            f.write("; }\n")
        loop = f"while :; do g++ -O2 -std=c++20 -c {source} -o /dev/null || exit 1; done"
        self.loops = [subprocess.Popen(["bash", "-c", loop], start_new_session=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                      for _ in range(jobs)]

    def stop(self):
        for loop in self.loops:
            try:
                os.killpg(loop.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            loop.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def running(self):
        return all(loop.poll() is None for loop in self.loops)


def spread(values):
    if not values:
        return "   none"
    return f"{statistics.median(values):7.2f} (min {min(values):.2f}, max {max(values):.2f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--ports", default="8,16,32,64",
                        help="station sizes, comma-separated (default 8,16,32,64)")
    parser.add_argument("--compile", action="store_true", help="a compile running beside it")
    parser.add_argument("--compile-jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--tool-gaps", action="store_true",
                        help="also the code gaps as trelvin2-cli wrote them")
    parser.add_argument("--one-by-one", action="store_true",
                        help="also the largest station's ports one after the other")
    parser.add_argument("--named", nargs="?", const="port", choices=["port", "file"],
                        help="also each station as named sockets, s1=PTY1,... with --port "
                             "(port, the default) or in a station file (file)")
    parser.add_argument("--idle-processes", type=int, default=0, metavar="N",
                        help="N sleeping processes beside it, as a PC's own daemons and programs")
    parser.add_argument("--sims", choices=["realtime", "normal"],
                        default="realtime" if os.geteuid() == 0 else "normal",
                        help="the simulators at SCHED_FIFO priority 1 (realtime, the default "
                             "for root) or as any process (normal, the default otherwise)")
    args = parser.parse_args()
    counts = [int(n) for n in args.ports.split(",") if n]
    if args.sims == "realtime" and os.geteuid() != 0:
        parser.error("only root may run the simulators at a real-time priority (--sims normal)")

    load = CompileLoad(args.compile_jobs) if args.compile else None
    idle = [subprocess.Popen(["sleep", "infinity"]) for _ in range(args.idle_processes)]
    try:
        return 1 if run_rounds(args, counts, load) else 0
    finally:
        for process in idle:
            process.kill()
            process.wait()
        if load:
            load.stop()


def load_average():
    return os.getloadavg()[0]


def process_count():
    return sum(1 for name in os.listdir("/proc") if name.isdigit())


def describe_policies(policies):
    return ", ".join(f"{POLICY_NAMES.get(policy, policy)} priority {priority}"
                     for policy, priority in sorted(policies)) or "none started"


def run_rounds(args, counts, load):
    build = args.build
    realtime = args.sims == "realtime"
    kinds = ["plain", "named"] if args.named else ["plain"]
    series = [(kind, n) for n in counts for kind in kinds]
    lone, lone_cpu, sleeps, twos, twelves, one_by_one, work, loads = [], [], [], [], [], [], [], []
    station = {key: [] for key in series}
    ratio = {key: [] for key in series}
    station_cpu = {key: [] for key in series}
    gaps = {key: [[] for _ in range(key[1])] for key in series}
    tool_gaps = {key: [] for key in series}
    timelines = {key: [] for key in series}
    folder = tempfile.mkdtemp(prefix="trelvin2-bench-station-")
    stamps = os.path.join(folder, "stamps.txt") if args.tool_gaps else None
    policies = set()
    failures = 0
    missing_gaps = 0
    if load:
        time.sleep(2.0)  # the compilers under way before the first run
    load_at_start = load_average()
    print(f"simulators: {'chrt -f 1, ' if realtime else ''}asked for "
          f"{'SCHED_FIFO priority 1' if realtime else 'no real-time priority'}; "
          f"load average at the start {load_at_start:.2f}; processes on the machine "
          f"{process_count()} ({args.idle_processes} of them sleeping for the bench); "
          f"named sockets: {args.named or 'no'}", flush=True)
    header = f"{'round':>5}  {'load':>5}  {'lone ms':>8}  {'CPU lone':>8}"
    for kind, n in series:
        label = f"{n} ports ms" if kind == "plain" else f"{n} named ms"
        header += f"  {label:>12}  {'ratio':>5}  {'CPU/unit':>8}"
    print(header + f"  {'sleep 1000':>10}")
    for number in range(1, args.rounds + 1):
        loads.append(load_average())
        sims = start_sims(build, 1, realtime, policies)
        wall, cpu, status = run_cli(build, [sims[0][1]])
        failures += status != 0
        finish(sims)
        lone.append(wall)
        lone_cpu.append(cpu)
        line = f"{number:>5}  {loads[-1]:5.2f}  {wall:8.1f}  {cpu:8.1f}"

        cells = {}
        for n in counts:
            # Plain and named take turns to go first, so that neither always follows the other.
            order = kinds if number % 2 else kinds[::-1]
            for kind in order:
                key = (kind, n)
                sims = start_sims(build, n, realtime, policies)
                wall, cpu, status = run_cli(build, [pty for _, pty in sims], stamps,
                                            args.named if kind == "named" else None, folder)
                failures += status != 0
                if stamps:
                    written = read_stamps(stamps)
                    tool_gaps[key].extend(tool_code_gaps_ms(written))
                    timelines[key].append(timeline_ms(written, run_cli.started_ns, wall))
                for port, port_gaps in enumerate(finish(sims)):
                    if port_gaps is None:
                        missing_gaps += 1
                    else:
                        gaps[key][port].append(port_gaps)
                station[key].append(wall)
                ratio[key].append(wall / lone[-1])
                station_cpu[key].append(cpu / n)
                cells[key] = f"  {wall:12.1f}  {ratio[key][-1]:5.3f}  {station_cpu[key][-1]:8.2f}"
        line += "".join(cells[key] for key in series)

        if args.one_by_one:
            sims = start_sims(build, max(counts), realtime, policies)
            started = time.monotonic()
            for _, pty in sims:
                failures += run_cli(build, [pty])[2] != 0
            one_by_one.append((time.monotonic() - started) * 1000)
            finish(sims)

        started = time.monotonic()
        time.sleep(1.0)
        sleeps.append((time.monotonic() - started) * 1000)
        bare_sleeps(twos, twelves)
        fixed_work_cpu(build, work)
        print(line + f"  {sleeps[-1]:10.2f}", flush=True)
    shutil.rmtree(folder, ignore_errors=True)

    if load and not load.running():
        print("the compile beside it stopped before the end: the figures are not under load")
    beside = f"a compile, {args.compile_jobs} jobs" if load else "none"
    print(f"\nload beside it: {beside}; load average (1 min) {load_at_start:.2f} at the start, "
          f"{spread(loads)} at the rounds' starts, {load_average():.2f} at the end")
    print(f"simulators found running as: {describe_policies(policies)}")
    print(f"one port alone: {spread(lone)} ms; CPU of trelvin2-cli with its start "
          f"{spread(lone_cpu)} ms (aim <= 10)")
    for kind, n in series:
        what = "ports at once" if kind == "plain" else "named sockets"
        print(f"{n:>3} {what}: {spread(station[kind, n])} ms; ratio to the lone port "
              f"{spread(ratio[kind, n])}; CPU per unit {spread(station_cpu[kind, n])} ms "
              f"(aim <= 3)")
    if one_by_one:
        print(f"{max(counts)} ports one after the other: {spread(one_by_one)} ms")
    print(f"the machine's own: sleep 1000 ms {spread(sleeps)}; sleep 2 ms {spread(twos)}; "
          f"sleep 12 ms {spread(twelves)}; more than 1 ms late: "
          f"{sum(1 for t in twos if t > 3) + sum(1 for t in twelves if t > 13)} of "
          f"{len(twos) + len(twelves)}")
    print(f"the machine's own CPU: a fixed piece of work in bursts {spread(work)} ms "
          f"({max(work) / min(work):.1f} x its least at most; trelvin2-cli lone "
          f"{max(lone_cpu) / min(lone_cpu):.1f} x)")
    print("gaps between the three code bytes, ms (aim 2 and 12, each within 1 ms), all ports; "
          "then the range of the ports' medians:")
    for kind, n in series:
        key = (kind, n)
        first = [g[0] for port in gaps[key] for g in port]
        second = [g[1] for port in gaps[key] for g in port]
        medians_first = [statistics.median([g[0] for g in port]) for port in gaps[key] if port]
        medians_second = [statistics.median([g[1] for g in port]) for port in gaps[key] if port]
        print(f"  {n:>3} {'ports' if kind == 'plain' else 'named'}: {spread(first)}   "
              f"{spread(second)}; port medians "
              f"{min(medians_first, default=0):.2f}..{max(medians_first, default=0):.2f} and "
              f"{min(medians_second, default=0):.2f}..{max(medians_second, default=0):.2f}")
        if n <= 8:
            for port, port_gaps in enumerate(gaps[key]):
                print(f"        port {port + 1}: {spread([g[0] for g in port_gaps])}   "
                      f"{spread([g[1] for g in port_gaps])}")
    if stamps:
        print("gaps as trelvin2-cli wrote them, ms, all ports; then the units with a gap more than "
              "1 ms off:")
        for kind, n in series:
            key = (kind, n)
            first = [g[0] for g in tool_gaps[key]]
            second = [g[1] for g in tool_gaps[key]]
            off = sum(1 for a, b in tool_gaps[key] if abs(a - 2) > 1 or abs(b - 12) > 1)
            print(f"  {n:>3} {'ports' if kind == 'plain' else 'named'}: {spread(first)}   "
                  f"{spread(second)}; off {off} of {len(tool_gaps[key])}")
        print("where a station's time goes, ms, from the bytes as written: process start to the "
              "first byte; the first bytes' spread over the ports; the longest port, first byte "
              "to last; last byte to the process's end:")
        for kind, n in series:
            parts = list(zip(*timelines[kind, n]))
            print(f"  {n:>3} {'ports' if kind == 'plain' else 'named'}: "
                  + ";  ".join(spread(list(part)) for part in parts))
    print(f"runs that did not end with status 0: {failures}; simulators without a whole code: "
          f"{missing_gaps}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
