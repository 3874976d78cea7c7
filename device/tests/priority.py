#!/usr/bin/env python3
"""gpsim, the device, is not held up by the machine's other work: started by root, it runs as a
real-time process (SCHED_FIFO), so it answers the tool as soon as it wakes. At nice -10 a busy
machine once kept it from running for 234 ms, and the tool, rightly, took the security code's
missing answer as a refusal (status 5).

    priority.py BUILD
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import chip  # noqa: E402

SCHED_FIFO = 1


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(c) for c in f.read().split()]


def policy_and_priority(pid):
    """The scheduling policy and the real-time priority, fields 41 and 40 of /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[38]), int(fields[37])


def main():
    build = sys.argv[1]
    chip.launcher_or_skip(build)
    if os.geteuid() != 0:
        print("skipped: only root may give gpsim a real-time priority")
        sys.exit(chip.SKIP)
    folder = chip.test_folder()
    device = chip.Chip(build, chip.link_path(folder), "--reset-now")
    gpsim = children(device.process.pid)
    chip.check(len(gpsim) == 1, f"the launcher runs one gpsim ({gpsim})")
    policy, priority = policy_and_priority(gpsim[0])
    chip.check(policy == SCHED_FIFO and priority == 1,
               f"gpsim runs as a real-time process, SCHED_FIFO priority 1 "
               f"(policy {policy}, priority {priority})")
    device.stop()


if __name__ == "__main__":
    main()
