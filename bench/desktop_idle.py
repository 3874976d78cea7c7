#!/usr/bin/env python3
"""The desktop tool left idle at its main window for an hour: CPU and memory sampled every minute.

    bench/private_ports bench/desktop_idle.py BUILD_DIR [MINUTES [SAMPLE_SECONDS]]

Defaults: 60 minutes, a sample every 60 s; `bench/desktop_idle.py build 2 10` is the quick check.
The real binary under Xvfb with openbox, through its port and settings windows to the main
window (trelvin2-sim linked as /dev/com1, as in the end-to-end tests), then left alone. Each
sample prints the CPU share of the last interval (of one core), the resident memory and the open
descriptors; the end prints whether both stayed flat. Run through bench/private_ports (as root):
the hour's /dev/com1 and lock files are then its own, and the machine's com1 stays free for the
tests of others.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e  # noqa: E402  (the end-to-end tests' session: display, simulator, clicks)

from proc_figures import cpu_seconds, rss_kib  # noqa: E402

# Flat, for an idle window: the last sample's resident memory within this much of the first
# (allocator noise is a few pages; a leak of a few bytes per wake-up, 36 000 wake-ups an hour,
# would be far above it), and no interval's CPU share more than this above the median (one
# 10-ms kernel tick over 60 s is 0.017 %).
RSS_SLACK_KIB = 256
CPU_SLACK_PERCENT = 0.5


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def main():
    if os.geteuid() != 0:
        print("needs root (trelvin2-sim is linked as /dev/com1); run it through bench/private_ports")
        return 77
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    samples = max(1, round(minutes * 60 / interval))
    s = e2e.Session(build, "bench-idle-hour")
    try:
        s.start_display()
        e2e.hold_machine_ports(s)
        s.start_sim("/dev/com1", "--reset-now")
        s.start_tool()
        e2e.through_settings(s, None, None)
        time.sleep(1.0)  # settle in the main loop
        pid = s.tool.pid
        cpu, rss = [], []
        last_cpu, last_t = cpu_seconds(pid), time.monotonic()
        print(f"idle at the main window, pid {pid}: {samples} samples, one every {interval:.0f} s",
              flush=True)
        print("minute  cpu%    rss KiB  fds  load", flush=True)
        for i in range(1, samples + 1):
            # Each sample is taken on its own schedule, so a late wake-up does not shift the rest.
            time.sleep(max(0.0, last_t + interval - time.monotonic()))
            now_cpu, now_t = cpu_seconds(pid), time.monotonic()
            cpu.append(100.0 * (now_cpu - last_cpu) / (now_t - last_t))
            rss.append(rss_kib(pid))
            print(f"{i * interval / 60:6.1f}  {cpu[-1]:5.2f}  {rss[-1]:9d}  {open_descriptors(pid):3d}"
                  f"  {load_average():4.1f}", flush=True)
            last_cpu, last_t = now_cpu, now_t
        check_window = s.window(e2e.MAIN_TITLE, timeout=5)
        s.close(e2e.MAIN_TITLE)
        s.wait_tool_exit(5)
    finally:
        s.cleanup()
    median = statistics.median(cpu)
    growth = rss[-1] - rss[0]
    print(f"CPU of one core per interval: min {min(cpu):.2f} %, median {median:.2f} %, "
          f"max {max(cpu):.2f} %")
    print(f"resident memory: first {rss[0]} KiB, last {rss[-1]} KiB ({growth:+d} KiB), "
          f"min {min(rss)}, max {max(rss)}")
    flat = growth <= RSS_SLACK_KIB and max(cpu) <= median + CPU_SLACK_PERCENT and check_window
    print("flat" if flat else "NOT flat")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
