#!/usr/bin/env python3
"""trelvin2-cli updates the chip, one unit after another on the same chip (its flash kept): after
each update the application answers at the new rate and framing, and not at the old ones.

    updates.py BUILD FRAMING [RATE...]     (no RATE: all nine, slowest first)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import chip  # noqa: E402


def main():
    build, framing = sys.argv[1], sys.argv[2]
    rates = [int(r) for r in sys.argv[3:]] or chip.RATES
    chip.launcher_or_skip(build)
    folder = chip.test_folder()
    link = chip.link_path(folder)
    flash = os.path.join(folder, "flash.bin")
    old = (115200, "8N1")  # what the firmware image says
    for rate in rates:
        # Both sides' traces, shown when the update fails: the tool's bytes with its clock, the
        # chip's with simulated time.
        chip_trace = os.path.join(folder, f"chip-{rate}.trace")
        cli_trace = os.path.join(folder, f"cli-{rate}.trace")
        device = chip.Chip(build, link, "--reset-now", "--flash", flash, "--trace", chip_trace)
        result, seconds = chip.run_cli(build, link, rate, framing, "--trace", cli_trace)
        if result.returncode != 0:
            device.stop()
            chip.show_traces(result, device, cli_trace, chip_trace)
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


if __name__ == "__main__":
    main()
