#!/usr/bin/env python3
"""Writes data/firmware.bin: the Trelvin 2's program memory below its boot loader, 7680 bytes,
offset equal to device address, 0xFF where unprogrammed.

The device's real application is not ours to ship, and the tool never sends it: only the
divisor table of the LinkConfigRecord at 0x1D40 leaves the tool. So the application area holds
a small stand-in of our own that does what the real firmware does at start-up (read the record,
set up the UART from it) and then echoes bytes, with parity as the record's ProtocolCode says,
padded with no-ops to the application's end. Its source is application.asm (gpasm, gputils).
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "device"))
from intel_hex import read_intel_hex  # noqa: E402  (the tools' one Intel HEX reader)

IMAGE_SIZE = 0x1E00          # everything below the boot loader at 0x1E00
APP_START = 0x0020
APP_END = 0x10E1             # last byte of the application's code
RECORD = 0x1D40              # LinkConfigRecord, 20 bytes
STORAGE = 0x1D80             # two 64-byte rows the application keeps its own data in

# Divisors for 40 MHz with BRG16 = 1 and BRGH = 1: rate = 40e6 / (4 * (n + 1)); high byte first.
DIVISORS = [0x8234, 0x208C, 0x1045, 0x0822, 0x0410, 0x0207, 0x0103, 0x00AD, 0x0056]
DEFAULT_BAUD_CODE = 8        # 115200
DEFAULT_PROTOCOL_CODE = 0    # 8N1

NOP = 0x0000
BRA_SELF = 0xD7FF                    # bra $: a stop at the end of the application's area


def assemble_application():
    """The application's code from application.asm, assembled by gpasm (gputils), as a map of
    device address to byte."""
    source = pathlib.Path(__file__).with_name("application.asm")
    with tempfile.TemporaryDirectory() as folder:
        hex_file = pathlib.Path(folder) / "application.hex"
        subprocess.run(["gpasm", "-q", "-o", str(hex_file), str(source)], check=True)
        return read_intel_hex(hex_file.read_text())


def application():
    code = assemble_application()
    assert min(code) >= APP_START and max(code) < APP_END - 1, "the application outgrew its area"
    area = bytearray(words_to_bytes([NOP] * ((APP_END + 1 - APP_START) // 2 - 1) + [BRA_SELF]))
    for address, byte in code.items():
        area[address - APP_START] = byte
    return bytes(area)


def words_to_bytes(words):
    return b"".join(struct.pack("<H", w) for w in words)   # low byte at the even address


def goto(address):
    k = address >> 1
    return [0xEF00 | (k & 0xFF), 0xF000 | (k >> 8)]


def main():
    image = bytearray(b"\xFF" * IMAGE_SIZE)
    image[0:6] = words_to_bytes([NOP] + goto(APP_START))   # reset vector
    app = application()
    image[APP_START:APP_START + len(app)] = app
    record = b"".join(struct.pack(">H", d) for d in DIVISORS)
    record += bytes([DEFAULT_BAUD_CODE, DEFAULT_PROTOCOL_CODE])
    image[RECORD:RECORD + len(record)] = record
    # The application's storage rows start out with a marker and zeroed counters.
    image[STORAGE:STORAGE + 16] = b"TRV2" + bytes(12)
    image[STORAGE + 64:STORAGE + 64 + 16] = b"TRV2" + bytes(12)
    assert len(image) == IMAGE_SIZE
    out = pathlib.Path(__file__).with_name("firmware.bin")
    out.write_bytes(image)
    print(f"wrote {out} ({len(image)} bytes)")


if __name__ == "__main__":
    main()
