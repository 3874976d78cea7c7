"""What /proc tells of a running process, for the benches that watch one: its CPU time, its
resident memory and its threads' wake-ups."""
import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        # The command name in parentheses may hold spaces: the fields are counted after it.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def context_switches(pid):
    """Each thread's voluntary and involuntary context switches: its wake-ups."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts[task] = sum(int(line.split()[1]) for line in f
                                   if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        except FileNotFoundError:  # the thread ended meanwhile
            pass
    return counts


def wakeups_since(pid, before):
    """Wake-ups since before, of the threads alive now (Qt's pooled threads end after 30 s idle,
    and their counts with them)."""
    return sum(n - before.get(task, 0) for task, n in context_switches(pid).items())
