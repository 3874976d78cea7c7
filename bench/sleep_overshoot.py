#!/usr/bin/env python3
"""How late a process wakes from a 1-ms sleep on this machine, at a given priority: the stalls a
simulated device (gpsim) or the tool meets on a busy machine.

    bench/sleep_overshoot.py SECONDS LABEL

Run it twice at once under the load of interest, e.g. (as root):

    nice -n -10 bench/sleep_overshoot.py 150 nice-10 & chrt -f 1 bench/sleep_overshoot.py 150 fifo1

and it prints the overshoot's median, 99th and 99.9th percentiles, maximum, and how many wake-ups
came more than 20 and 50 ms late (the bridge's stall limit and the tool's security answer).
"""
import sys
import time


def main():
    seconds, label = float(sys.argv[1]), sys.argv[2]
    end = time.monotonic() + seconds
    late_ms = []
    while time.monotonic() < end:
        start = time.monotonic()
        time.sleep(0.001)
        late_ms.append((time.monotonic() - start - 0.001) * 1000)
    late_ms.sort()
    n = len(late_ms)
    print(f"{label}: {n} sleeps; overshoot median {late_ms[n // 2]:.2f} ms, "
          f"99 % {late_ms[int(n * 0.99)]:.2f} ms, 99.9 % {late_ms[int(n * 0.999)]:.2f} ms, "
          f"max {late_ms[-1]:.1f} ms; over 20 ms: {sum(x > 20 for x in late_ms)}, "
          f"over 50 ms: {sum(x > 50 for x in late_ms)}")


if __name__ == "__main__":
    main()
