"""A booted Debian 12 from a test: the package leg's root with the .deb installed, made into an
ext4 image (scripts/test-package), booted under QEMU with systemd as init and udev running.

    with BootedGuest(image, build, ttyS1=sim.pty, adapters=[a.pty, b.pty]) as guest:
        status, out = guest.run("trelvin2-cli --list-ports --json")
        guest.unplug(1); guest.plug(1)

The command console is the drivers guest's protocol (tests/drivers/guest.py) on ttyS0, served by
a unit of the image (console.sh); run(), check() and monitor() are that guest's. The guest's
16550A (ttyS1) and its FTDI adapters are wired to host ptys by QEMU's tty chardev, as there.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "drivers"))
import guest as drivers_guest  # noqa: E402

GuestError = drivers_guest.GuestError

# The xHCI sits at a fixed PCI slot, so that an adapter's place is the same on every boot.
XHCI_SLOT = 4
PLACES = [f"pci-0000:00:{XHCI_SLOT:02x}.0-usb-0:1.{n + 1}:1.0" for n in range(2)]
# Each adapter has a serial number of its own, so that udev makes /dev/serial/by-id for both.
SERIALS = ["FT000001", "FT000002"]

CONSOLE_UNIT = "trelvin2-test-console.service"
CONSOLE_PROGRAM = "/usr/local/libexec/trelvin2-test-console"


def expect(condition, text, detail=""):
    """A case's check: says "ok: TEXT", or fails with TEXT and DETAIL."""
    if not condition:
        raise AssertionError(f"{text}\n{detail}".rstrip())
    print(f"ok: {text}")


def kernel():
    """Debian's kernel in /boot and its version, or (None, None)."""
    kernels = sorted(glob.glob("/boot/vmlinuz-*-amd64"))
    if not kernels:
        return None, None
    return kernels[-1], kernels[-1][len("/boot/vmlinuz-"):]


def missing():
    """What a boot needs and this machine lacks (empty where a guest can boot)."""
    reasons = []
    path, version = kernel()
    if path is None:
        reasons.append("no Debian kernel in /boot (linux-image-amd64)")
    else:
        if not os.path.exists(f"/boot/initrd.img-{version}"):
            reasons.append(f"no /boot/initrd.img-{version}")
        if not os.path.isdir(f"/lib/modules/{version}"):
            reasons.append(f"no /lib/modules/{version}")
    if shutil.which("qemu-system-x86_64") is None:
        reasons.append("no qemu-system-x86_64 (qemu-system-x86)")
    return reasons


def install_console(root):
    """Adds the command console to the root that becomes the image: its program and unit, the
    unit enabled, the gettys that would share its ttyS0 (and tty1) masked."""
    program = root + CONSOLE_PROGRAM
    os.makedirs(os.path.dirname(program), exist_ok=True)
    shutil.copy(os.path.join(HERE, "console.sh"), program)
    os.chmod(program, 0o755)
    units = os.path.join(root, "etc/systemd/system")
    with open(os.path.join(units, CONSOLE_UNIT), "w") as unit:
        unit.write(f"""[Unit]
Description=Command console of the booted tests on ttyS0
After=multi-user.target

[Service]
Type=simple
Environment=PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
ExecStart={CONSOLE_PROGRAM}

[Install]
WantedBy=multi-user.target
""")
    enable(root, CONSOLE_UNIT)
    for getty in ("serial-getty@ttyS0.service", "getty@tty1.service"):
        mask(root, getty)


def enable(root, unit, target="multi-user.target"):
    """Enables unit (in /etc/systemd/system or the package's /usr/lib/systemd/system) for target,
    as systemctl enable would, without a running systemd."""
    wants = os.path.join(root, f"etc/systemd/system/{target}.wants")
    os.makedirs(wants, exist_ok=True)
    template = unit.split("@")[0] + "@.service" if "@" in unit else unit
    for folder in ("/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"):
        if os.path.exists(root + folder + "/" + template):
            os.symlink(f"{folder}/{template}", os.path.join(wants, unit))
            return
    raise FileNotFoundError(f"no unit {template} in the root")


def mask(root, unit):
    os.symlink("/dev/null", os.path.join(root, "etc/systemd/system", unit))


class BootedGuest(drivers_guest.Guest):
    """One boot of the image. ttyS1: a host pty for the guest's 16550A, or None. adapters: host
    ptys, adapter n an FTDI FT232B (QEMU's usb-serial, 0403:6001) in port n+1 of a USB hub with
    the serial number SERIALS[n]. log: where the console's lines go besides (None: nowhere).
    The image is opened with snapshot=on: the guest's writes vanish when QEMU ends."""

    BOOT_LIMIT_S = 240  # about 40 s to running under TCG here; far longer beside two compilers

    def __init__(self, image, build, ttyS1=None, adapters=(), log=None):
        reasons = missing()
        if reasons:
            raise GuestError("no guest can boot here: " + "; ".join(reasons))
        self.build = build
        self.image = image
        self.adapters = list(adapters)
        self.hub = True
        self.echo = log
        self.folder = tempfile.mkdtemp(prefix="trelvin2-booted-")
        self.monitor_path = os.path.join(self.folder, "monitor")
        self.log = log if log is not None else open(os.devnull, "w")
        path, version = kernel()
        command = [
            "qemu-system-x86_64", "-accel", "tcg", "-cpu", "max", "-m", "1024", "-smp", "1",
            "-nographic", "-no-reboot", "-nodefaults", "-kernel", path,
            "-initrd", f"/boot/initrd.img-{version}",
            "-append", "root=/dev/vda rw init=/lib/systemd/systemd console=ttyS0 quiet "
                       "loglevel=3 systemd.show_status=false panic=-1",
            "-drive", f"file={image},format=raw,if=virtio,snapshot=on",
            "-serial", "stdio", "-monitor", f"unix:{self.monitor_path},server,nowait"]
        if ttyS1:
            command += ["-chardev", f"serial,id=s1,path={ttyS1}", "-serial", "chardev:s1"]
        command += ["-device", f"qemu-xhci,id=xhci,addr={XHCI_SLOT:#x}",
                    "-device", "usb-hub,id=hub,bus=xhci.0,port=1"]
        for number, pty in enumerate(self.adapters):
            command += ["-chardev", f"serial,id=u{number},path={pty}",
                        "-device", self.adapter_device(number)]
        # TMPDIR: snapshot=on keeps the guest's writes in a file there, on disk beside the image.
        environment = dict(os.environ, TMPDIR=os.path.dirname(os.path.abspath(image)))
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        env=environment)
        self.pending = b""
        self.console = []
        self.state = None
        try:
            # The console's first line may follow what the kernel wrote on the same line.
            line = self._until(lambda text: "@@state " in text or text.endswith("@@ready"),
                               self.BOOT_LIMIT_S)
            if "@@state " in line:
                self.state = line.split("@@state ", 1)[1].strip()
                self._until(lambda text: text == "@@ready", 30)
        except GuestError:
            self.close()
            raise
        self.boot_s = time.monotonic() - self.started
        if self.state not in ("running", "degraded"):
            failed = self.run("systemctl --failed --no-legend; systemctl list-jobs")[1]
            self.close()
            raise GuestError(f"systemd says '{self.state}' after the boot:\n{failed}")

    def _line(self, limit_s):
        text = super()._line(limit_s)
        if text is not None and self.echo is not None:
            print(f"guest| {text}", file=self.echo, flush=True)
        return text

    def run(self, script, timeout=60):
        """Runs script (sh) as root in the guest; returns (exit status, output)."""
        return super().run(script, timeout)

    def wait_for(self, condition, limit_s):
        """True once the sh condition holds in the guest (looked at every 0.1 s), False after
        limit_s."""
        status, _ = self.run(f"for i in $(seq {limit_s * 10}); do {condition} && exit 0; "
                             "sleep 0.1; done; exit 1", limit_s + 30)
        return status == 0

    def dialout_user(self, name="techniker"):
        """A user of the serial group, made once per boot as a line's administrator would
        (useradd -m -G dialout); returns the name."""
        self.check(f"id {name} >/dev/null 2>&1 || useradd -m -G dialout {name}")
        return name

    def adapter_device(self, number):
        return (f"usb-serial,id=ftdi{number},chardev=u{number},bus=xhci.0,port=1.{number + 1},"
                f"serial={SERIALS[number]}")

    def unplug(self, number):
        """Pulls adapter number out of its hub port."""
        return self.monitor(f"device_del ftdi{number}")

    def plug(self, number):
        """Plugs adapter number back into its hub port (its chardev stayed)."""
        return self.monitor(f"device_add {self.adapter_device(number)}")

    # systemctl poweroff stops every unit first, a station's batches too.
    POWEROFF_LIMIT_S = 60
