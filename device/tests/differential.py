#!/usr/bin/env python3
"""The same updates against trelvin2-sim and against the chip: trelvin2-cli's trace must show
the same bytes in both directions, and the row 0x1D40-0x1D7F the same content, except that the
chip's erased bytes read 0x00 where the model's read 0xFF (gpsim's flash erases to zero).

    differential.py BUILD
"""
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import chip  # noqa: E402
from intel_hex import read_intel_hex  # noqa: E402

ROW = 0x1D40
ROW_BYTES = 64
CASES = [(19200, "8E1"), (300, "8O1"), (115200, "8N1")]


def wire(trace_file):
    """(direction, byte) pairs from trelvin2-cli's trace: "  TIME > HH ..." to the device,
    "<" from it; lines with "#" are remarks."""
    pairs = []
    for line in open(trace_file, encoding="utf-8", errors="replace"):
        fields = line.split()
        if len(fields) >= 3 and fields[1] in ("<", ">"):
            pairs.append((fields[1], int(fields[2], 16)))
    return pairs


def against_sim(build, folder, rate, framing):
    link = chip.link_path(folder) + f"sim{rate}{framing}"
    flash = os.path.join(folder, f"sim-{rate}-{framing}.bin")
    trace = os.path.join(folder, f"sim-{rate}-{framing}.trace")
    sim = subprocess.Popen([os.path.join(build, "trelvin2-sim"), "--link", link, "--reset-now",
                            "--flash", flash, "--once"], stdout=subprocess.PIPE, text=True)
    sim.stdout.readline()  # the pty: it is served
    result, _ = chip.run_cli(build, link, rate, framing, "--trace", trace)
    try:
        said, _ = sim.communicate(timeout=10)  # --once: it ends after the firmware's start
    except subprocess.TimeoutExpired:
        sim.terminate()
        said, _ = sim.communicate(timeout=10)
    chip.check(result.returncode == 0 and sim.returncode == 0,
               f"{rate} {framing}: the update against trelvin2-sim (trelvin2-cli "
               f"{result.returncode}: {result.stdout.strip().splitlines()[-3:]}; trelvin2-sim "
               f"{sim.returncode}: {said.strip()})")
    return wire(trace), open(flash, "rb").read()[ROW:ROW + ROW_BYTES]


def against_chip(build, folder, rate, framing):
    link = chip.link_path(folder)
    flash = os.path.join(folder, f"chip-{rate}-{framing}.bin")
    trace = os.path.join(folder, f"chip-{rate}-{framing}.trace")
    device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--once")
    result, _ = chip.run_cli(build, link, rate, framing, "--trace", trace)
    device.stop()
    chip.check(result.returncode == 0, f"{rate} {framing}: the update against the chip "
               f"({result.returncode}: {result.stdout.strip().splitlines()[-3:]})")
    return wire(trace), open(flash, "rb").read()[ROW:ROW + ROW_BYTES]


# A session no correct tool holds: every refusal, and what a refusal leaves behind. Each item
# goes out once the answer to the one before has come (or not, within half a second).
REFUSALS = [
    b"D", bytes([0x4B, 0x32, 0x9E]),
    b"C",                       # no address yet
    b"W",                       # no buffer, no address
    b"A\x00\x1E\x00",           # the loader's area
    b"C",                       # the refused address left none
    b"A\x00\x00\x30",           # beyond program memory
    b"A\x41\x1D\x00",           # taken, but not 8-aligned
    b"B" + bytes(range(0x30, 0x38)),
    b"W",                       # not 8-aligned: refused, the buffer stays
    b"A\x48\x1D\x00", b"C", b"W",  # the buffer written at 0x1D48
    b"W",                       # the buffer was used up
    b"X",                       # no such command
    b"S",
]


def raw_session(port):
    fd = os.open(port, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    answers = []
    try:
        chip.set_line(fd, 19200)
        for item in REFUSALS:
            os.write(fd, item)
            got = b""
            end = time.monotonic() + 0.5
            while time.monotonic() < end:
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    got += os.read(fd, 64)
                    if got == b"LD=SB" or (len(got) >= 2 and got[-1:] in (b"!", b"?")):
                        break
            answers.append(got)
    finally:
        os.close(fd)
    return answers


LOADER_START = 0x1E00


def refusals(build, folder):
    link = chip.link_path(folder) + "sim"
    sim = subprocess.Popen([os.path.join(build, "trelvin2-sim"), "--link", link, "--reset-now",
                            "--flash", os.path.join(folder, "refusals-sim.bin")],
                           stdout=subprocess.PIPE, text=True)
    sim.stdout.readline()
    model = raw_session(link)
    sim.terminate()
    sim.wait(timeout=30)
    link = chip.link_path(folder)
    flash = os.path.join(folder, "refusals-chip.bin")
    device = chip.Chip(build, link, "--reset-now", "--flash", flash)
    device_answers = raw_session(link)
    device.stop()
    chip.check(model == device_answers, f"refusals: the same answers (model {model}, chip "
               f"{device_answers})")
    memory = open(flash, "rb").read()
    block = memory[0x1D48:0x1D50]
    chip.check(block == bytes(range(0x30, 0x38)), f"the kept buffer landed at 0x1D48 ({block})")
    with open(os.path.join(build, "device", "loader", "loader.hex")) as hex_file:
        loader = read_intel_hex(hex_file.read())
    changed = [a for a in range(LOADER_START, 0x2000) if memory[a] != loader.get(a, 0xFF)]
    chip.check(not changed, f"the loader's area 0x1E00-0x1FFF is as the loader was put there "
               f"(changed: {[hex(a) for a in changed[:8]]})")


def main():
    build = sys.argv[1]
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    refusals(build, folder)
    for rate, framing in CASES:
        sim_wire, sim_row = against_sim(build, folder, rate, framing)
        chip_wire, chip_row = against_chip(build, folder, rate, framing)
        chip.check(sim_wire == chip_wire,
                   f"{rate} {framing}: the same {len(sim_wire)} bytes on the wire, both ways "
                   f"(model {bytes(b for _, b in sim_wire)!r}, chip {bytes(b for _, b in chip_wire)!r})")
        # The 24 bytes the tool writes must be equal; the erased rest may differ as described.
        same = sim_row[:24] == chip_row[:24] and all(
            m == c or (m == 0xFF and c == 0x00) for m, c in zip(sim_row, chip_row))
        chip.check(same, f"{rate} {framing}: the same row 0x1D40-0x1D7F (model {sim_row.hex()}, "
                   f"chip {chip_row.hex()})")


if __name__ == "__main__":
    main()
