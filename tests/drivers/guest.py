"""The drivers guest from a test: start it (scripts/guest), run commands in it and get their
output and exit status, pull and plug its USB adapter through QEMU's monitor, power it off.

    with Guest(build, ttyS1=sim_pty, adapters=[sim2_pty]) as guest:
        status, out = guest.run("trelvin2-cli --list-ports")

A guest port is wired to a host pty by QEMU's tty chardev ("-chardev serial,path=..."): QEMU
opens the pty's slave like any serial program and passes the guest's rate and framing on with
tcsetattr, so trelvin2-sim and trelvin2-chip on the host see the rate the guest set (README.md).
"""
import base64
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def skip_unless_possible(build):
    """Exits with SKIP and the reason where no guest can run here."""
    reasons = []
    if not any(name.startswith("vmlinuz-") and name.endswith("-amd64")
               for name in os.listdir("/boot")):
        reasons.append("no Debian kernel in /boot (linux-image-amd64)")
    if shutil.which("qemu-system-x86_64") is None:
        reasons.append("no qemu-system-x86_64 (qemu-system-x86)")
    if not os.path.exists("/bin/busybox"):
        reasons.append("no /bin/busybox (busybox-static)")
    if not os.path.exists(os.path.join(build, "guest_probe")):
        reasons.append("the build has no guest_probe")
    if reasons:
        print("skipped: a guest cannot run here: " + "; ".join(reasons) +
              " (scripts/setup-drivers installs the packages)")
        sys.exit(SKIP)


class GuestError(AssertionError):
    pass


class Guest:
    """One boot of the guest. ttyS1: a host path for the guest's 16550A (ttyS1), or None.
    adapters: host paths, one FTDI adapter each (ttyUSB0, ttyUSB1, ... in this order), with the
    ids ftdi0, ftdi1, ... spare_chardevs: host paths for adapters plugged in later (plug(N),
    numbered after those of adapters). hub: the adapters sit on a USB hub (in the xHCI's port 1),
    adapter N in the hub's port N+1, all with one serial number (FT000001), as adapters of one
    batch: only their place tells them apart."""

    BOOT_LIMIT_S = 90  # about 5 s to /init under TCG; a machine busy compiling takes longer

    def __init__(self, build, ttyS1=None, adapters=(), spare_chardevs=(), hub=False, log=None):
        self.build = build
        self.adapters = list(adapters)
        self.hub = hub
        self.folder = tempfile.mkdtemp(prefix="trelvin2-guest-")
        self.monitor_path = os.path.join(self.folder, "monitor")
        self.log = log if log is not None else sys.stdout
        options = ["-monitor", f"unix:{self.monitor_path},server,nowait"]
        if ttyS1:
            options += ["-chardev", f"serial,id=s1,path={ttyS1}", "-serial", "chardev:s1"]
        if self.adapters or spare_chardevs:
            options += ["-device", "qemu-xhci,id=xhci"]
        if hub:
            options += ["-device", "usb-hub,id=hub,bus=xhci.0,port=1"]
        for number, path in enumerate(self.adapters):
            options += ["-chardev", f"serial,id=u{number},path={path}",
                        "-device", self.adapter_device(number)]
        for number, path in enumerate(spare_chardevs, len(self.adapters)):
            options += ["-chardev", f"serial,id=u{number},path={path}"]
        self.started = time.monotonic()
        self.process = subprocess.Popen([os.path.join(TOP, "scripts", "guest"), build, *options],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.pending = b""
        self.console = []  # every line the guest's console printed
        try:
            self._until(lambda line: line.endswith("@@ready"), self.BOOT_LIMIT_S)
        except GuestError:
            self.close()
            raise
        self.boot_s = time.monotonic() - self.started

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _line(self, limit_s):
        """The console's next line (without its line end), or None when limit_s passed."""
        end = time.monotonic() + limit_s
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise GuestError("the guest ended; its console said:\n" +
                                 "\n".join(self.console[-40:]))
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        text = line.decode(errors="replace").rstrip("\r")
        self.console.append(text)
        return text

    def _until(self, test, limit_s):
        end = time.monotonic() + limit_s
        while True:
            line = self._line(end - time.monotonic())
            if line is None:
                raise GuestError(f"the guest did not answer within {limit_s} s; its console "
                                 "said:\n" + "\n".join(self.console[-40:]))
            if test(line):
                return line

    def run(self, script, limit_s=60):
        """Runs script (sh) in the guest; returns (exit status, output)."""
        encoded = base64.b64encode(script.encode()).decode()
        self.process.stdin.write(encoded.encode() + b"\n")
        self.process.stdin.flush()
        self._until(lambda line: line == "@@out", limit_s)
        out = []
        while True:
            line = self._until(lambda _: True, limit_s)
            if line.startswith("@@status "):
                return int(line.split()[1]), "\n".join(out)
            out.append(line)

    def check(self, script, limit_s=60):
        """Runs script and returns its output; a status other than 0 fails the test."""
        status, out = self.run(script, limit_s)
        if status != 0:
            raise GuestError(f"in the guest, status {status} from:\n{script}\n{out}")
        return out

    def monitor(self, command):
        """One command on QEMU's monitor; returns what the monitor answered."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.monitor_path)
            s.settimeout(10)
            answer = b""
            while not answer.endswith(b"(qemu) "):
                answer += s.recv(4096)
            s.sendall(command.encode() + b"\n")
            answer = b""
            while answer.count(b"(qemu) ") < 1:
                answer += s.recv(4096)
            return answer.decode(errors="replace")

    def adapter_device(self, number):
        """The usb-serial device of adapter number, as -device and device_add take it."""
        where = f",bus=xhci.0,port=1.{number + 1},serial=FT000001" if self.hub else ""
        return f"usb-serial,id=ftdi{number},chardev=u{number}{where}"

    def pull(self, number=0):
        """Pulls adapter number out of the guest's USB port."""
        return self.monitor(f"device_del ftdi{number}")

    def plug(self, number=0):
        """Plugs adapter number back in (its chardev stayed)."""
        return self.monitor(f"device_add {self.adapter_device(number)}")

    POWEROFF_LIMIT_S = 20  # a busybox guest powers off at once

    def close(self):
        """Powers the guest off (it does so at the end of its input) and waits for QEMU; a guest
        that does not end within POWEROFF_LIMIT_S is ended with QEMU."""
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"\n")
                self.process.stdin.flush()
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=self.POWEROFF_LIMIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


if __name__ == "__main__":
    # guest.py BUILD: status 0 where a guest can run, else the reason and status 77.
    skip_unless_possible(sys.argv[1])
