"""Intel HEX as gpasm writes it and gpsim loads it: the one reader and writer of the project's
Python tools (trelvin2-chip, data/make_firmware.py, the chip's tests).

Memory is a map of device address to byte. Data records (type 0) and extended linear addresses
(type 4, for the configuration words at 0x300000) are what these files hold; the others end or
carry nothing a PIC18 image needs.
"""


def read_intel_hex(text):
    """The bytes of an Intel HEX text, by address."""
    memory = {}
    upper = 0
    for line in text.split():
        record = bytes.fromhex(line[1:])
        count, address, kind = record[0], record[1] << 8 | record[2], record[3]
        data = record[4:4 + count]
        if kind == 0:
            for i, byte in enumerate(data):
                memory[upper + address + i] = byte
        elif kind == 4:
            upper = (data[0] << 8 | data[1]) << 16
    return memory


def write_intel_hex(memory):
    """An Intel HEX text of memory: runs of up to 16 bytes, an extended linear address record
    wherever the upper 16 bits change, and the end record."""
    lines = []
    upper = None
    addresses = sorted(memory)
    i = 0
    while i < len(addresses):
        start = addresses[i]
        if start >> 16 != upper:
            upper = start >> 16
            body = bytes([2, 0, 0, 4, upper >> 8, upper & 0xFF])
            lines.append(":" + (body + bytes([-sum(body) & 0xFF])).hex().upper())
        chunk = [memory[start]]
        while (i + len(chunk) < len(addresses) and len(chunk) < 16
               and addresses[i + len(chunk)] == start + len(chunk)
               and (start + len(chunk)) >> 16 == upper):
            chunk.append(memory[start + len(chunk)])
        body = bytes([len(chunk), (start >> 8) & 0xFF, start & 0xFF, 0]) + bytes(chunk)
        lines.append(":" + (body + bytes([-sum(body) & 0xFF])).hex().upper())
        i += len(chunk)
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"
