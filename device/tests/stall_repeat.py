"""Whether a failed unit was the machine's doing: the bridge's trace (trelvin2-chip --trace)
recorded a stall of the simulation that overlaps the exchange that failed.

gpsim is a process on a shared machine and is held up now and then (50 to 72 ms were seen), longer
than the tool's time limits for an answer. Such a stall fails an update only when it falls into
the exchange the tool was waiting on: from the chip's answer before the failing command (the tool
sends its next command only after it) to the tool's longest time limit after the command's last
byte. A stall anywhere else leaves the failure standing, as a fault of the tool or the chip.

Trace lines, all times in microseconds (the simulated time first, the wall clock's since the pty
opened last): "SIM T HH WALL" a byte towards the chip, read from the pty at WALL; "SIM R HH WALL"
one from the chip, written to the pty at WALL; "SIM S HELD WALL" the simulation noticed at WALL
that it had been held up HELD behind the wall clock.
"""

# The bridge records a stall once the simulation is this far behind the wall clock.
RECORDED_STALL_MS = 20
# The longest the tool waits for an answer after a command's last byte: the security reply's.
LONGEST_ANSWER_LIMIT_MS = 50


def read_trace(lines):
    """The stalls as (start, end) and the wire as (direction, wall) from a trace's lines, in ms
    of the wall clock; direction "T" towards the chip, "R" from it."""
    stalls, wire = [], []
    for line in lines:
        fields = line.split()
        if len(fields) < 4:
            continue
        try:
            wall = float(fields[3]) / 1000
            if fields[1] == "S":
                stalls.append((wall - float(fields[2]) / 1000, wall))
            elif fields[1] in ("T", "R"):
                wire.append((fields[1], wall))
        except ValueError:
            continue  # a line cut short by the end of the run
    # A byte towards the chip is written to the trace once the chip has it, with the time it was
    # read from the pty: in the wall clock's order, the wire is as the two sides saw it.
    wire.sort(key=lambda entry: entry[1])
    return stalls, wire


def failed_exchange(wire):
    """The time window (start, end) in ms of the tool's last command: from the chip's answer
    before it (or the command's first byte) to the longest answer limit after its last byte.
    None when the tool sent nothing."""
    towards = [i for i, (direction, _) in enumerate(wire) if direction == "T"]
    if not towards:
        return None
    last = towards[-1]
    first = last
    while first > 0 and wire[first - 1][0] == "T":
        first -= 1
    start = wire[first - 1][1] if first > 0 else wire[first][1]
    return start, wire[last][1] + LONGEST_ANSWER_LIMIT_MS


def stall_overlaps(stalls, exchange):
    """The stalls of at least RECORDED_STALL_MS that overlap the exchange; both as (start, end)."""
    if exchange is None:
        return []
    begin, end = exchange
    return [(s, e) for s, e in stalls
            if e - s >= RECORDED_STALL_MS and s <= end and e >= begin]


def stalls_in_failed_exchange(trace_path):
    """The stalls that overlap the last exchange of the trace at trace_path (none without one)."""
    try:
        with open(trace_path, errors="replace") as f:
            stalls, wire = read_trace(f)
    except OSError:
        return []
    return stall_overlaps(stalls, failed_exchange(wire))


def held_text(held):
    """The stalls as a reader is told of them: "the chip was held up by the machine for 50, 72
    ms"."""
    return ("the chip was held up by the machine for "
            f"{', '.join(f'{end - start:.0f}' for start, end in held)} ms")
