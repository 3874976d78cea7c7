"""The Trelvin 2 in gpsim for tests: start trelvin2-chip, talk to the application on its pty,
read what the launcher says at the end."""
import atexit
import os
import shutil
import tempfile
import select
import signal
import subprocess
import sys
import termios
import time

SKIP = 77
RATES = [300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200]
SPEEDS = {300: termios.B300, 1200: termios.B1200, 2400: termios.B2400, 4800: termios.B4800,
          9600: termios.B9600, 19200: termios.B19200, 38400: termios.B38400,
          57600: termios.B57600, 115200: termios.B115200}
# Bytes of both parities, so that a frame of the wrong kind cannot pass for all of them.
PROBE = bytes([0x55, 0x00, 0x01, 0x03, 0xA5, 0x7F, 0x80, 0xFE])


def test_folder():
    """A folder for this test's files, removed at its end."""
    folder = tempfile.mkdtemp(prefix="trelvin2-chip-test-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def link_path(folder):
    """A link name of this test's own: trelvin2-cli locks a port by its name (/var/lock/LCK..NAME),
    so two tests that both called their link "com" would hold each other off."""
    return os.path.join(folder, f"chip{os.getpid()}")


def launcher_or_skip(build):
    chip = os.path.join(build, "trelvin2-chip")
    if not os.path.exists(chip):
        print("skipped: the build has no trelvin2-chip (gpsim, gpsim-dev or gputils missing)")
        sys.exit(SKIP)
    return chip


class Chip:
    """trelvin2-chip as a child process."""

    def __init__(self, build, link, *options):
        self.link = link
        # Linux keeps no parity on a pty: the host's framing goes to the bridge in this file.
        self.framing_file = link + ".framing"
        with open(self.framing_file, "w") as f:
            f.write("8N1\n")
        self.process = subprocess.Popen(
            [launcher_or_skip(build), "--link", link, "--host-framing", self.framing_file,
             *options], stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True)
        self.lines = []
        self.partial = ""
        atexit.register(self.stop)  # a failed check ends the test with sys.exit
        self.pty = self.wait_for_line(lambda line: line.startswith("/dev/"), 30)

    def wait_for_line(self, test, limit_s):
        end = time.monotonic() + limit_s
        while True:
            for line in self.lines:
                if test(line):
                    return line
            if time.monotonic() >= end or not self.read_lines(end - time.monotonic()):
                break
        raise AssertionError(f"trelvin2-chip did not say what was expected; it said: {self.lines}")

    def read_lines(self, limit_s):
        """Takes what the launcher printed within limit_s; False at its end. Reads the pipe
        itself: a buffered reader would keep lines that select() then no longer reports."""
        ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, min(limit_s, 0.1)))
        if not ready:
            return True
        chunk = os.read(self.process.stdout.fileno(), 4096)
        if not chunk:
            return False
        self.partial += chunk.decode(errors="replace")
        *complete, self.partial = self.partial.split("\n")
        self.lines += complete
        return True

    def echo(self, baud, framing, payload=None, slack_s=3.0, one_by_one=False):
        with open(self.framing_file, "w") as f:
            f.write(framing + "\n")
        try:
            return echo(self.link, baud, framing, payload or PROBE, slack_s, one_by_one)
        finally:
            with open(self.framing_file, "w") as f:
                f.write("8N1\n")

    def stop(self):
        """Ends the chip; returns everything the launcher printed."""
        if self.process.returncode is not None and not self.partial and self.process.stdout.closed:
            return self.lines
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        rest, _ = self.process.communicate(timeout=30)
        self.lines += (self.partial + rest.decode(errors="replace")).splitlines()
        self.partial = ""
        return self.lines

    def device_line(self):
        return next(line for line in self.lines if line.startswith("device: "))


def run_cli(build, port, baud, framing, *extra, timeout=60):
    cli = os.path.join(build, "trelvin2-cli")
    started = time.monotonic()
    result = subprocess.run([cli, "--port", port, "--baud", str(baud), "--framing", framing,
                             *extra], capture_output=True, text=True, timeout=timeout)
    return result, time.monotonic() - started


def show_traces(result, device, *traces):
    """What a failed update leaves for its reader: the tool's output, the launcher's lines and
    both traces."""
    print("trelvin2-cli said:\n" + result.stdout + result.stderr)
    print("trelvin2-chip said:\n" + "\n".join(device.lines))
    for path in traces:
        try:
            with open(path, errors="replace") as f:
                print(f"{os.path.basename(path)}:\n{f.read()}")
        except OSError as error:
            print(f"{path}: {error}")


def set_line(fd, baud):
    attrs = termios.tcgetattr(fd)
    attrs[0] = termios.IGNBRK  # iflag: raw
    attrs[1] = 0
    # The parity goes to the bridge through Chip.framing_file: Linux strips PARENB on a pty.
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[3] = 0
    attrs[4] = attrs[5] = SPEEDS[baud]
    attrs[6][termios.VMIN] = 0
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def echo(port, baud, framing, payload=PROBE, slack_s=3.0, one_by_one=False):
    """Sends payload at these settings; returns what came back within the time the round trip
    takes at this rate, with slack. one_by_one: each byte only after the echo of the one
    before."""
    fd = os.open(port, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        set_line(fd, baud)
        termios.tcflush(fd, termios.TCIOFLUSH)
        bits = 11 if framing == "8N1" else 12
        pieces = [payload[i:i + 1] for i in range(len(payload))] if one_by_one else [payload]
        received = b""
        for piece in pieces:
            os.write(fd, piece)
            wanted = len(received) + len(piece)
            end = time.monotonic() + 2 * len(piece) * bits / baud + slack_s
            while time.monotonic() < end and len(received) < wanted:
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    try:
                        received += os.read(fd, 256)
                    except BlockingIOError:
                        pass
            if len(received) < wanted:
                break
        if received == payload:
            return received
        time.sleep(0.2)  # let stragglers in, so that a wrong echo shows whole
        try:
            received += os.read(fd, 256)
        except (BlockingIOError, OSError):
            pass
        return received
    finally:
        os.close(fd)


def check(condition, text):
    if not condition:
        print(f"FAIL: {text}")
        sys.exit(1)
    print(f"ok: {text}")
