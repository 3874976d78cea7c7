#!/usr/bin/env python3
"""trelvin2-cli updates the chip, one unit after another on the same chip (its flash kept): after
each update the application answers at the new rate and framing, and not at the old ones.

    updates.py BUILD FRAMING [RATE...] [--hold-first N:MS]

No RATE: all nine, slowest first. --hold-first: the first unit's chip stands still for MS ms
after the Nth byte from the tool (trelvin2-chip --hold-at-byte), as when the machine does not run
gpsim; the unit must then be repeated for the stall and pass.

A real device is never held up, but gpsim is a process on a shared machine, and even as a
real-time process it is held up by 50 to 72 ms now and then: longer than the 50 ms the tool
gives the security answer. An update that fails in an exchange that such a stall overlaps (the
bridge's trace shows both, stall_repeat.py judges) is the machine's doing, not the tool's: the
unit is repeated once (its flash is as before, since nothing was written) and must then succeed.
Any other failure fails at once, also one that coincides with a stall elsewhere in the update.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import chip  # noqa: E402
from stall_repeat import held_text, stalls_in_failed_exchange  # noqa: E402


def update(build, link, flash, folder, rate, framing, attempt, *chip_options):
    """One unit: the chip started, the tool's update; the chip and what it needs to be judged,
    with the stalls that overlap the exchange that failed (none when the update succeeded)."""
    # Both sides' traces, shown when the update fails: the tool's bytes with its clock, the
    # chip's with simulated time, the wall clock's and the stalls.
    chip_trace = os.path.join(folder, f"chip-{rate}-{attempt}.trace")
    cli_trace = os.path.join(folder, f"cli-{rate}-{attempt}.trace")
    device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--trace", chip_trace,
                       *chip_options)
    result, seconds = chip.run_cli(build, link, rate, framing, "--trace", cli_trace)
    if result.returncode != 0:
        device.stop()
        chip.show_traces(result, device, cli_trace, chip_trace)
    held = stalls_in_failed_exchange(chip_trace) if result.returncode != 0 else []
    return device, result, seconds, held


def main():
    args = sys.argv[1:]
    hold = []
    if "--hold-first" in args:
        at = args.index("--hold-first")
        hold = ["--hold-at-byte", args[at + 1]]
        del args[at:at + 2]
    build, framing = args[0], args[1]
    rates = [int(r) for r in args[2:]] or chip.RATES
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    link = chip.link_path(folder)
    flash = os.path.join(folder, "flash.bin")
    old = (115200, "8N1")  # what the firmware image says
    repeated = 0
    for rate in rates:
        device, result, seconds, held = update(build, link, flash, folder, rate, framing, 1,
                                               *(hold if rate == rates[0] else []))
        if result.returncode != 0 and held:
            print(f"{held_text(held)} in the exchange "
                  f"that failed in the update of {rate} {framing}: the unit is repeated")
            repeated += 1
            device, result, seconds, held = update(build, link, flash, folder, rate, framing, 2)
        chip.check(result.returncode == 0,
                   f"{rate} {framing}: trelvin2-cli ends with 0 in {seconds:.2f} s "
                   f"(status {result.returncode}; {result.stdout.strip().splitlines()[-1:]})")
        device.wait_for_line(lambda line: line.startswith("chip: application started"), 10)
        answer = device.echo(rate, framing, one_by_one=True)
        chip.check(answer == chip.PROBE, f"{rate} {framing}: the application echoes at the new "
                   f"settings (got {answer.hex()})")
        if old != (rate, framing):
            answer = device.echo(*old, slack_s=0.5)
            chip.check(answer != chip.PROBE, f"{rate} {framing}: no intact echo at the old "
                       f"settings {old[0]} {old[1]} (got {answer.hex()})")
        lines = device.stop()
        line = device.device_line()
        chip.check(line.startswith(f"device: {rate} baud {framing} "),
                   f"the launcher reports it: {line}")
        bits = "8 bits" if framing == "8N1" else "9 bits"
        chip.check(any(bits in line for line in lines if line.startswith("device's uart")),
                   f"the chip's EUSART sends {bits} a character")
        old = (rate, framing)
    if hold:
        chip.check(repeated == 1, "the unit whose chip stood still failed and was repeated")


if __name__ == "__main__":
    main()
