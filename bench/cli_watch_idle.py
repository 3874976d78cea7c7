#!/usr/bin/env python3
"""trelvin2-cli --list-ports --watch left alone: the CPU it uses and how often its threads wake
while no port comes or goes. The watch has no time limit in its wait, so both should be nothing.

    bench/cli_watch_idle.py BUILD_DIR [--seconds 60]
    bench/cli_watch_idle.py --wine BUILD_WINDOWS_DIR [--seconds 60]

With --wine, trelvin2-cli.exe runs under Wine in the prefix that scripts/test-windows made in that
build folder, on an X server of its own (the watch's hidden window needs one). Its process holds
Wine's threads beside the program's; the main thread, whose wait is ours, is counted apart.
"""
import argparse
import os
import pathlib
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from proc_figures import CLOCK_TICKS, context_switches, cpu_seconds, wakeups_since  # noqa: E402

TOP = pathlib.Path(__file__).resolve().parent.parent


def windows_program_pid(started_after):
    """The Wine process of trelvin2-cli.exe that started last: the wine launcher hands over to it."""
    newest, newest_start = None, -1
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if b"trelvin2-cli.exe" not in f.read():
                    continue
            with open(f"/proc/{entry}/stat") as f:
                start = int(f.read().rsplit(")", 1)[1].split()[19])
        except (FileNotFoundError, ProcessLookupError):
            continue
        if start >= started_after and start > newest_start:
            newest, newest_start = int(entry), start
    return newest


def uptime_ticks():
    with open("/proc/uptime") as f:
        return int(float(f.read().split()[0]) * CLOCK_TICKS)


def measure(pid, seconds):
    """CPU share of one core, all threads' wake-ups and the main thread's, over seconds."""
    before, switches, t0 = cpu_seconds(pid), context_switches(pid), time.time()
    time.sleep(seconds)
    used, elapsed = cpu_seconds(pid) - before, time.time() - t0
    everyone = wakeups_since(pid, switches)
    after = context_switches(pid)
    main = after.get(str(pid), 0) - switches.get(str(pid), 0)
    return 100.0 * used / elapsed, everyone, main, len(after), elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?")
    parser.add_argument("--wine", metavar="BUILD_WINDOWS_DIR")
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    if bool(args.build) == bool(args.wine):
        parser.error("give BUILD_DIR or --wine BUILD_WINDOWS_DIR")

    env = dict(os.environ)
    x_dir = None
    if args.wine:
        x_dir = pathlib.Path(args.wine).resolve()
        env.update(WINEPREFIX=str(x_dir / "wine"), WINEARCH="win64", WINEDEBUG="-all")
        exports = subprocess.run([str(TOP / "scripts/x-session"), "start", str(x_dir)],
                                 capture_output=True, text=True, check=True).stdout
        env["DISPLAY"] = exports.split("DISPLAY=")[1].split()[0]
        command = ["wine", str(x_dir / "trelvin2-cli.exe"), "--list-ports", "--watch"]
    else:
        command = [str(pathlib.Path(args.build) / "trelvin2-cli"), "--list-ports", "--watch"]

    started = uptime_ticks()
    program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    try:
        program.stdout.readline()  # the listing has begun: the watch runs
        time.sleep(2.0)  # the rest of the listing, and Wine's start-up, settle
        pid = windows_program_pid(started) if args.wine else program.pid
        if pid is None:
            sys.exit("no trelvin2-cli.exe process found")
        cpu, wakeups, main_wakeups, threads, elapsed = measure(pid, args.seconds)
        where = "trelvin2-cli.exe under Wine" if args.wine else "trelvin2-cli"
        print(f"{where} --list-ports --watch, left alone {elapsed:.0f} s: CPU {cpu:.3f} % of one "
              f"core; wake-ups: {main_wakeups} of the main thread, {wakeups} of all {threads} "
              f"threads")
    finally:
        os.killpg(program.pid, signal.SIGTERM)
        program.wait()
        if x_dir is not None:
            subprocess.run(["wineserver", "-k"], env=env, check=False)
            subprocess.run([str(TOP / "scripts/x-session"), "stop", str(x_dir)], check=False)


if __name__ == "__main__":
    main()
