#!/usr/bin/env python3
"""Failures that come from the chip's side, through trelvin2-cli:

    failures.py BUILD no_reset        nobody resets the chip: the loader is not found in 30 s
    failures.py BUILD security_code   the chip's loader has another security code
    failures.py BUILD cut_by_reset    the chip is reset in the middle of an update; the tool
                                      reports it, and a second update then succeeds
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import chip  # noqa: E402
from stall_repeat import held_text, stalls_in_failed_exchange  # noqa: E402

RECORD = 0x1D40
IMAGE_SETTINGS = bytes([8, 0])  # 115200 8N1, as the firmware image has it


def settings(flash_file):
    data = open(flash_file, "rb").read()
    return data[RECORD + 18:RECORD + 20]


def wire(trace_file, direction):
    """The bytes of one direction in a chip trace ("US T HH WALL" towards the chip, "R" from
    it)."""
    out = bytearray()
    for line in open(trace_file):
        _, kind, value = line.split()[:3]
        if kind == direction:
            out.append(int(value, 16))
    return bytes(out)


def no_reset(build, folder):
    link = chip.link_path(folder)
    flash = os.path.join(folder, "flash.bin")
    device = chip.Chip(build, link, "--no-reset", "--flash", flash)
    result, seconds = chip.run_cli(build, link, 19200, "8E1")
    device.stop()
    chip.check(result.returncode == 4, f"trelvin2-cli ends with 4, the loader does not answer "
               f"(status {result.returncode})")
    chip.check(29 <= seconds <= 40, f"after the 30 s the operator has ({seconds:.1f} s)")
    chip.check(settings(flash) == IMAGE_SETTINGS, "the chip's record is untouched")


def security_code(build, folder):
    link = chip.link_path(folder)
    flash = os.path.join(folder, "flash.bin")
    refused = "Der Sicherheits-Code wurde nicht akzeptiert"
    for attempt in (1, 2):
        trace = os.path.join(folder, f"wire-{attempt}.trace")
        device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--trace", trace,
                           "--security-code", "0x11,0x22,0x33")
        result, _ = chip.run_cli(build, link, 19200, "8E1")
        device.stop()
        # The refusal comes within the 52 ms the tool gives it; a chip that the machine held up
        # past them reads as a silent loader ("amtwortet nicht"), which is the machine's doing
        # when the stall falls into that exchange: the unit is run once more.
        held = stalls_in_failed_exchange(trace) if refused not in result.stdout else []
        if attempt == 1 and held:
            print(f"{held_text(held)} while the code was answered: the unit is repeated")
            continue
        break
    chip.check(result.returncode == 5, f"trelvin2-cli ends with 5, the code is refused "
               f"(status {result.returncode})")
    chip.check(refused in result.stdout,
               f"and says so in the loader's words: {result.stdout.splitlines()[-2:]}")
    chip.check(wire(trace, "R") == b"LD=SBL?", f"the chip answered \"LD=SB\" and \"L?\" "
               f"({wire(trace, 'R')})")
    chip.check(settings(flash) == IMAGE_SETTINGS, "the chip's record is untouched")


def cut_by_reset(build, folder):
    link = chip.link_path(folder)
    flash = os.path.join(folder, "flash.bin")
    # "D", the code (3), "A" + address (4), "C", then "B" + 8 bytes, "A" + 3: the reset comes
    # in the middle of the first block's address: "A!" never comes.
    device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--reset-at-byte", "21")
    result, _ = chip.run_cli(build, link, 38400, "8O1")
    chip.check(result.returncode == 7, f"trelvin2-cli ends with 7, programming refused "
               f"(status {result.returncode})")
    chip.check("Fehler während der Adressübertragung" in result.stdout,
               f"it names the command that got no answer: {result.stdout.splitlines()[-3:]}")
    device.wait_for_line(lambda line: line.startswith("chip: reset after a byte"), 5)
    # The chip is in its loader's window again: the operator runs the update once more.
    result, _ = chip.run_cli(build, link, 38400, "8O1")
    chip.check(result.returncode == 0, f"a second update succeeds (status {result.returncode})")
    device.wait_for_line(lambda line: line.startswith("chip: application started"), 10)
    answer = device.echo(38400, "8O1", one_by_one=True)
    chip.check(answer == chip.PROBE, f"the application answers at 38400 8O1 ({answer.hex()})")
    device.stop()
    chip.check(device.device_line().startswith("device: 38400 baud 8O1 "), device.device_line())


def main():
    build, case = sys.argv[1], sys.argv[2]
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    {"no_reset": no_reset, "security_code": security_code,
     "cut_by_reset": cut_by_reset}[case](build, folder)


if __name__ == "__main__":
    main()
