#!/usr/bin/env python3
"""trelvin2-cli on real kernel serial drivers, in a Linux guest under QEMU (README.md). Each case
is one boot of the guest with many checks in sequence:

    drivers.py BUILD sim      ports offered, a second adapter, held ports, updates through
                              ttyUSB0 (ftdi_sio) and ttyS1 (8250), the modem lines, the
                              latency timer and the receive trigger while the tool holds the
                              port and after it ends
    drivers.py BUILD unplug   the adapter pulled in the wait for the loader and in the
                              programming, plugged back
    drivers.py BUILD chip     an update of trelvin2-chip through ttyUSB0, its record read back
                              from the chip's flash
    drivers.py BUILD watch    --list-ports --watch while adapters are plugged and pulled
                              (device_add, device_del): a line for each, the names kept
    drivers.py BUILD hub      two adapters on a USB hub: the listing's places match sysfs;
                              plugged back in reverse order (their ttyUSB numbers swap), a
                              station by places still reaches each device at its place; an
                              adapter pulled in a batch and plugged back resumes the batch
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest as guest_module  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
FAILURES = []


def check(condition, text, detail=""):
    if condition:
        print(f"ok: {text}")
    else:
        print(f"FAIL: {text}" + (f"\n{detail}" if detail else ""))
        FAILURES.append(text)
    return condition


class HostDevice:
    """trelvin2-sim (or trelvin2-chip) on the host, its output read as it comes. The guest's port
    is wired to the pty it prints first."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, bufsize=1,
                                        start_new_session=True)
        self.lines = []
        self.arrived = []  # the host's monotonic time at which each line was read
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.pty = self.wait_for(lambda line: line.startswith("/dev/"), 30)

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.arrived.append(time.monotonic())
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)  # the end
            self.changed.notify_all()

    def wait_for(self, test, limit_s, start=0):
        """The first line from index start on that passes test; None after limit_s."""
        end = time.monotonic() + limit_s
        with self.changed:
            while True:
                for line in self.lines[start:]:
                    if line is not None and test(line):
                        return line
                left = end - time.monotonic()
                if left <= 0 or (self.lines and self.lines[-1] is None):
                    return None
                self.changed.wait(left)

    def reset(self):
        """The operator's reset (trelvin2-sim --reset-on-key reads its keys from a pipe too)."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        time.sleep(0.1)
        return [line for line in self.lines if line is not None]


def sim(*options):
    return HostDevice([os.path.join(BUILD, "trelvin2-sim"), *options])


def wait_for_node(guest, node, limit_s=30):
    """The guest's USB adapter comes some seconds after boot, and again after a plug."""
    status, _ = guest.run(f"for i in $(seq {limit_s * 10}); do [ -e {node} ] && exit 0; "
                          "usleep 100000; done; exit 1", limit_s + 10)
    return status == 0


def listing(guest):
    """--list-ports as {comN: (node, state)}."""
    out = guest.check("trelvin2-cli --list-ports")
    ports = {}
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0].startswith("com"):
            ports[fields[0]] = (fields[1], fields[2])
    return ports, out


def serial_lines(guest, port):
    """The 8250 driver's view of ttyS<port>'s modem lines, from /proc/tty/driver/serial."""
    out = guest.check("cat /proc/tty/driver/serial")
    for line in out.splitlines():
        if line.startswith(f"{port}: "):
            flags = line.split()[-1]
            return set(flags.split("|")) if "|" in flags or flags.isupper() else set(), line
    return set(), out


def in_background(guest, name, command):
    """Starts command in the guest in the background; its output goes to /tmp/NAME.out and its
    exit status to /tmp/NAME.status when it ends."""
    guest.check(f"rm -f /tmp/{name}.status; ({command}; echo $? > /tmp/{name}.status) "
                f"> /tmp/{name}.out 2>&1 &")


def wait_in_guest(guest, name, limit_s):
    """Waits for the background command name; returns (status or None, output)."""
    status, _ = guest.run(f"for i in $(seq {int(limit_s * 20)}); do "
                          f"[ -s /tmp/{name}.status ] && exit 0; usleep 50000; done; exit 1",
                          limit_s + 20)
    out = guest.check(f"cat /tmp/{name}.out")
    if status != 0:
        return None, out
    return int(guest.check(f"cat /tmp/{name}.status").strip()), out


def wait_for_output(guest, name, text, limit_s):
    status, _ = guest.run(f"for i in $(seq {int(limit_s * 20)}); do "
                          f"grep -q '{text}' /tmp/{name}.out 2>/dev/null && exit 0; "
                          "usleep 50000; done; exit 1", limit_s + 20)
    return status == 0


def receive_trigger(guest, node="ttyS1"):
    return guest.check(f"cat /sys/class/tty/{node}/rx_trig_bytes").strip()


def latency_timer(guest, node="ttyUSB0"):
    return guest.check(f"cat /sys/bus/usb-serial/devices/{node}/latency_timer").strip()


# --- sim: ports, holders, updates, lines ------------------------------------------------------

UPDATES = {
    # node: three rate and framing pairs; the loader is always spoken to at 19200 8N1
    "ttyUSB0": [("9600", "8E1"), ("115200", "8N1"), ("1200", "8O1")],
    "ttyS1": [("57600", "8O1"), ("300", "8N1"), ("19200", "8E1")],
}
FRAMING_CODES = {"8N1": 0, "8E1": 1, "8O1": 3}
RATES = ["300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"]


def one_update(guest, device, com, node, rate, framing, count):
    """An update through com while the host's device waits for its operator's reset; the
    modem lines, the latency timer and the receive trigger are read while the tool holds the
    port."""
    seen = {}
    in_background(guest, "cli", f"trelvin2-cli --port {com} --baud {rate} --framing {framing}")
    check(wait_for_output(guest, "cli", "Reset oder Neustart", 20),
          f"{node} {rate} {framing}: the tool waits for the loader")
    if node == "ttyS1":
        seen["lines"], seen["proc"] = serial_lines(guest, 1)
        seen["trigger"] = receive_trigger(guest)
    else:
        seen["probe"] = guest.check(f"guest_probe lines /dev/{node}").strip()
        seen["timer"] = latency_timer(guest, node)
    device.reset()
    status, out = wait_in_guest(guest, "cli", 45)
    check(status == 0, f"{node} {rate} {framing}: trelvin2-cli ends with 0", out)
    line = device.wait_for(lambda text: text.startswith(f"firmware {count}:"), 10)
    code = f"BaudCode {RATES.index(rate)}, ProtocolCode {FRAMING_CODES[framing]}"
    check(line is not None and f"{rate} baud {framing} ({code})" in line,
          f"{node} {rate} {framing}: the device starts its firmware with the new record", line)
    return seen, out


def case_sim(build):
    # One unit more than the updates: a simulator that ends closes its pty, and QEMU then takes
    # the adapter out of the guest as if it had been pulled.
    device_s1 = sim("--devices", "4", "--reset-on-key")
    device_usb = sim("--devices", "4", "--reset-on-key")
    spare = sim("--reset-on-key")  # the second adapter's line
    try:
        with guest_module.Guest(build, ttyS1=device_s1.pty, adapters=[device_usb.pty],
                                spare_chardevs=[spare.pty]) as guest:
            print(f"guest booted in {guest.boot_s:.1f} s")
            check(wait_for_node(guest, "/dev/ttyUSB0"), "the FTDI adapter is ttyUSB0")
            driver = guest.check("cat /proc/tty/driver/usbserial; cat /proc/tty/driver/serial")
            check("vendor:0403 product:6001" in driver and "1: uart:16550A" in driver,
                  "ttyUSB0 is an FTDI chip on ftdi_sio and ttyS1 a 16550A", driver)

            ports, out = listing(guest)
            check(ports.get("com1", ("",))[0] == "/dev/ttyUSB0" and
                  ports["com1"][1].startswith("frei"), "com1 is /dev/ttyUSB0, free", out)
            check(ports.get("com2", ("",))[0] == "/dev/ttyS1" and
                  ports["com2"][1].startswith("frei"), "com2 is /dev/ttyS1, free", out)
            check("/dev/ttyS0" not in out, "the console ttyS0 is no port", out)
            check(all(not state.startswith("frei") for node, state in ports.values()
                      if node in ("/dev/ttyS2", "/dev/ttyS3")),
                  "ttyS2 and ttyS3 (no UART) are not offered", out)

            guest.plug(1)
            check(wait_for_node(guest, "/dev/ttyUSB1"), "a second adapter is ttyUSB1")
            ports, out = listing(guest)
            check([ports.get(f"com{n}", ("",))[0] for n in (1, 2, 3)] ==
                  ["/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS1"],
                  "with it: com1 ttyUSB0, com2 ttyUSB1, com3 ttyS1", out)
            guest.pull(1)
            check(wait_for_node_gone(guest, "/dev/ttyUSB1"), "the second adapter is pulled")

            # Another program holds ttyS1 as minicom or picocom would.
            in_background(guest, "holder", "guest_probe hold /dev/ttyS1 60")
            check(wait_for_output(guest, "holder", "holding", 10), "a holder takes ttyS1")
            status, out = guest.run("trelvin2-cli --port com2 --baud 9600")
            pid = guest.check("cat /var/lock/LCK..ttyS1").strip()
            check(status == 3 and "COM-Port konnte nicht geöffnet werden" in out and
                  f"Sperrdatei /var/lock/LCK..ttyS1 von Prozess {pid}" in out,
                  "trelvin2-cli refuses the held ttyS1 with status 3 and names the lock", out)
            ports, out = listing(guest)
            check("frei" not in ports.get("com2", ("", "frei"))[1],
                  "--list-ports shows ttyS1 held", out)
            guest.check("kill $(cat /var/lock/LCK..ttyS1); sleep 1; rm -f /var/lock/LCK..ttyS1")

            # One that only takes flock on the line, as picocom does.
            in_background(guest, "holder", "guest_probe hold /dev/ttyS1 60 flock-only")
            check(wait_for_output(guest, "holder", "holding", 10), "a flock holder takes ttyS1")
            status, out = guest.run("trelvin2-cli --port com2 --baud 9600")
            check(status == 3 and "/dev/ttyS1 ist belegt: gesperrt (flock)" in out,
                  "trelvin2-cli refuses ttyS1 under another's flock with status 3 and says so",
                  out)
            guest.check("kill $(pidof guest_probe); sleep 1")

            defaults = {"ttyS1": serial_lines(guest, 1)[0], "ttyUSB0": latency_timer(guest),
                        "trigger": receive_trigger(guest)}
            print(f"before the tool: ttyS1 lines {sorted(defaults['ttyS1'])}, "
                  f"ttyUSB0 latency_timer {defaults['ttyUSB0']}")
            for com, node, device in (("com1", "ttyUSB0", device_usb),
                                      ("com2", "ttyS1", device_s1)):
                for count, (rate, framing) in enumerate(UPDATES[node], 1):
                    seen, _ = one_update(guest, device, com, node, rate, framing, count)
                    if node == "ttyS1":
                        check("RTS" not in seen["lines"] and "DTR" in seen["lines"],
                              "ttyS1 while held: RTS not asserted, DTR asserted (8250)",
                              seen["proc"])
                        after, line = serial_lines(guest, 1)
                        check(after == defaults["ttyS1"], "ttyS1 after the tool: the lines as "
                              "before it (the driver dropped them on close)", line)
                        check(seen["trigger"] == "1", "ttyS1 while held: the receive trigger "
                              "at one byte", seen["trigger"])
                        after = receive_trigger(guest)
                        check(after == defaults["trigger"], "ttyS1 after the tool: the receive "
                              f"trigger as the driver had it ({after})")
                    else:
                        check(seen["probe"] == "RTS=0 DTR=1",
                              "ttyUSB0 while held: RTS not asserted, DTR asserted (ftdi_sio)",
                              seen["probe"])
                        check(seen["timer"] == "1",
                              "ttyUSB0 while held: ftdi_sio took the low-latency request "
                              "(latency_timer 1 ms)", seen["timer"])
                        after = latency_timer(guest)
                        check(after == defaults["ttyUSB0"], "ttyUSB0 after the tool: the "
                              f"latency timer as the driver had it ({after})")
                    locks = guest.check("ls /var/lock")
                    check(locks.strip() == "", "no lock file is left", locks)
    finally:
        for device in (device_s1, device_usb, spare):
            device.stop()


def wait_for_node_gone(guest, node, limit_s=10):
    status, _ = guest.run(f"for i in $(seq {limit_s * 10}); do [ -e {node} ] || exit 0; "
                          "usleep 100000; done; exit 1", limit_s + 10)
    return status == 0


# --- unplug ------------------------------------------------------------------------------------

LOST = "Die Verbindung zum COM-Port ist verloren"
NO_LOADER = "Es konnte keine Verbindung zum Loader hergestellt werden!"


def case_unplug(build):
    # The loader's replies a little late (within the tool's 20 ms) make the programming last
    # long enough to pull the adapter in the middle of it from here.
    device = sim("--devices", "4", "--reset-on-key", "--transcript",
                 "--fault", "late:B=8", "--fault", "late:W=8", "--fault", "late:A=8")
    try:
        with guest_module.Guest(build, adapters=[device.pty]) as guest:
            print(f"guest booted in {guest.boot_s:.1f} s")
            check(wait_for_node(guest, "/dev/ttyUSB0"), "the FTDI adapter is ttyUSB0")

            # Pulled while the tool waits for the loader.
            in_background(guest, "cli", "trelvin2-cli --port com1 --baud 9600")
            check(wait_for_output(guest, "cli", "Reset oder Neustart", 20),
                  "the tool waits for the loader")
            time.sleep(1.5)
            pulled = time.monotonic()
            guest.pull()
            status, out = wait_in_guest(guest, "cli", 40)
            seconds = time.monotonic() - pulled
            # The wait looks at the port after each attempt of about a second.
            check(status == 8 and seconds < 3.0,
                  f"pulled in the wait: status 8 after {seconds:.2f} s", out)
            check(LOST in out and NO_LOADER not in out and "amtwortet" not in out,
                  "the operator is told the port was lost, not that the loader is silent", out)
            locks = guest.check("ls /var/lock")
            check(locks.strip() == "", "no lock file is left", locks)

            guest.plug()
            check(wait_for_node(guest, "/dev/ttyUSB0"), "plugged back, it is ttyUSB0 again")
            ports, out = listing(guest)
            check(ports.get("com1", ("",))[0] == "/dev/ttyUSB0" and
                  ports["com1"][1].startswith("frei"), "and com1 again", out)

            # Pulled in the middle of the programming.
            start = len(device.lines)
            in_background(guest, "cli", "trelvin2-cli --port com1 --baud 9600")
            check(wait_for_output(guest, "cli", "Reset oder Neustart", 20),
                  "the tool waits for the loader")
            device.reset()
            first_block = device.wait_for(lambda line: "tool -> device  42 'B'" in line, 20,
                                          start)
            check(first_block is not None, "the programming begins")
            pulled = time.monotonic()
            guest.pull()
            status, out = wait_in_guest(guest, "cli", 40)
            seconds = time.monotonic() - pulled
            sent = [line for line in device.lines[start:] if line and "tool -> device" in line]
            check(not any("53 'S'" in line for line in sent),
                  "the pull came before the start byte", "\n".join(sent[-5:]))
            check(status == 8 and seconds < 3.0,
                  f"pulled in the programming: status 8 after {seconds:.2f} s", out)
            check(LOST in out, "the operator is told the port was lost", out)
            locks = guest.check("ls /var/lock")
            check(locks.strip() == "", "no lock file is left", locks)

            guest.plug()
            check(wait_for_node(guest, "/dev/ttyUSB0"), "plugged back, it is ttyUSB0 again")
            device.reset()
            status, out = guest.run("trelvin2-cli --port com1 --baud 19200 --framing 8E1", 60)
            check(status == 0, "the next update through com1 succeeds", out)
    finally:
        device.stop()


# --- watch ---------------------------------------------------------------------------------------

def case_watch(build):
    # ttyS1 without a UART behind it (no second -serial): one of the nodes that never open.
    device = sim("--reset-on-key")
    spare = sim("--reset-on-key")  # the second adapter's line
    try:
        with guest_module.Guest(build, adapters=[device.pty], spare_chardevs=[spare.pty]) as guest:
            print(f"guest booted in {guest.boot_s:.1f} s")
            check(wait_for_node(guest, "/dev/ttyUSB0"), "the FTDI adapter is ttyUSB0")
            in_background(guest, "watch", "trelvin2-cli --list-ports --watch")
            check(wait_for_output(guest, "watch", "^com9 ", 20), "the listing comes first")
            guest.plug(1)
            # The UART-less ttyS nodes let their numbers go: the adapter takes com2.
            check(wait_for_output(guest, "watch", "^+ com2  /dev/ttyUSB1 .*frei", 30),
                  "a second adapter plugged in: + com2 /dev/ttyUSB1, free")
            guest.pull(0)
            check(wait_for_output(guest, "watch", "^- com1  /dev/ttyUSB0", 30),
                  "the first adapter pulled: - com1 /dev/ttyUSB0")
            out = guest.check("cat /tmp/watch.out")
            check("- com2" not in out, "the second adapter keeps com2 when the first goes", out)
            guest.plug(0)
            check(wait_for_output(guest, "watch", "^+ com1  /dev/ttyUSB", 30),
                  "plugged back: the adapter takes the free com1", guest.check("cat /tmp/watch.out"))
            guest.check("kill -TERM $(pidof trelvin2-cli)")
            status, out = wait_in_guest(guest, "watch", 10)
            check(status == 143, "SIGTERM ends the watch with status 143", out)
    finally:
        device.stop()
        spare.stop()


# --- hub -----------------------------------------------------------------------------------------

def usb_serial_places(guest):
    """Each ttyUSB node with its hub port ("1-1.2") and the place sysfs gives it, written as
    udev's ID_PATH: the USB controller's PCI address, "usb-0:", the hub-port path and the
    interface (.../0000:00:04.0/usb1/1-1/1-1.2/1-1.2:1.0/ttyUSB0 is
    "pci-0000:00:04.0-usb-0:1.2:1.0")."""
    out = guest.check("for n in /sys/class/tty/ttyUSB*; do echo $(basename $n) "
                      "$(readlink -f $n/device); done")
    places = {}
    for line in out.splitlines():
        node, path = line.split()
        folders = path.split("/")
        bus = next(i for i, folder in enumerate(folders) if re.fullmatch(r"usb\d+", folder))
        usb_device, interface = folders[-2].split(":")
        places[f"/dev/{node}"] = (usb_device, f"pci-{folders[bus - 1]}-usb-0:"
                                  f"{usb_device.split('-', 1)[1]}:{interface}")
    return places, out


def json_listing(guest):
    """--list-ports --json as {device: its object}."""
    out = guest.check("trelvin2-cli --list-ports --json")
    return {port["device"]: port for port in map(json.loads, out.splitlines())}, out


def kernel_time(guest, pattern):
    """The kernel's time (s, its log's clock) of the last log line that matches pattern."""
    out = guest.check(f"dmesg | grep '{pattern}' | tail -n 1")
    found = re.match(r"\[\s*(\d+\.\d+)\]", out)
    return float(found.group(1)) if found else None, out


def kernel_clock_on_host(guest, tries=3):
    """(offset, uncertainty) in s: a time of the guest kernel's log plus offset is the host's
    time.monotonic(). A marker written to /dev/kmsg gets its kernel time somewhere between the
    host's sending the command and its reading the answer; the shortest of a few round trips
    bounds it best."""
    best = None
    for number in range(tries):
        sent = time.monotonic()
        guest.check(f"echo trelvin2-clock-{number} > /dev/kmsg")
        answered = time.monotonic()
        marked, out = kernel_time(guest, f"trelvin2-clock-{number}$")
        if marked is None:
            raise guest_module.GuestError(f"no clock marker in the kernel's log: {out}")
        half = (answered - sent) / 2
        if best is None or half < best[1]:
            best = (sent + half - marked, half)
    return best


SENT = re.compile(r"\s*(\d+) us  tool -> device")


def transcript_origin(device):
    """The host's time.monotonic() at which device (with --transcript) started its clock. Its
    transcript counts from there on the same clock (CLOCK_MONOTONIC), and no line is read before
    its byte's time: the earliest any line could have been printed bounds the start best."""
    origins = [arrived - int(found.group(1)) / 1e6
               for found, arrived in ((SENT.match(line or ""), arrived)
                                      for line, arrived in zip(device.lines, device.arrived))
               if found]
    return min(origins) if origins else None


def batch_resumes(guest, device, place):
    """A batch of two on socket a: unit 1, then the adapter pulled in the wait for unit 2 and
    plugged back into its hub port; the socket resumes there and unit 2 succeeds. Prints the
    time from the new node's appearance (the kernel's log) to the first byte the tool sends it
    (the simulator's transcript), both on the host's clock."""
    in_background(guest, "batch", f"trelvin2-cli --port a={place} --repeat 2 --baud 9600 --json")
    check(wait_for_output(guest, "batch", "Reset oder Neustart", 20),
          "batch on socket a: the tool waits for unit 1's loader")
    device.reset()
    check(wait_for_output(guest, "batch", '"unit":1,"result":"success"', 30),
          "batch on socket a: unit 1 succeeds", guest.check("cat /tmp/batch.out"))
    check(device.wait_for(lambda line: line.startswith("firmware 2: 9600"), 10) is not None,
          "simulator a starts unit 1's firmware with 9600 8N1")
    # The tool calls unit 2's loader through the adapter before it is pulled.
    time.sleep(1.0)
    guest.pull(0)
    check(wait_for_output(guest, "batch", '"result":"adapter-lost"', 20),
          "adapter a pulled in the batch: an adapter-lost line", guest.check("cat /tmp/batch.out"))
    before_plug = len(device.lines)
    plugged = time.monotonic()
    guest.plug(0)
    check(wait_for_output(guest, "batch", '"result":"adapter-back"', 30),
          "plugged back into hub port 1.1: an adapter-back line",
          guest.check("cat /tmp/batch.out"))
    sysfs, sysfs_out = usb_serial_places(guest)
    node = next((node for node, (usb_device, _) in sysfs.items() if usb_device == "1-1.1"), None)
    out = guest.check("cat /tmp/batch.out")
    back = next((record for record in map(json.loads, (line for line in out.splitlines()
                                                        if line.startswith("{")))
                 if record.get("result") == "adapter-back"), {})
    check(node is not None and back.get("device") == node and back.get("port") == "a" and
          back.get("place") == place,
          f"adapter-back names socket a, its place and the node it has now ({node})",
          f"{out}\n{sysfs_out}")

    # The adapter's appearance and the tool's first byte to it, on the host's clock.
    appeared, dmesg = kernel_time(guest, f"now attached to {(node or '').split('/')[-1]}$")
    offset, uncertainty = kernel_clock_on_host(guest)
    origin = transcript_origin(device)
    first = next((index for index in range(before_plug, len(device.arrived))
                  if SENT.match(device.lines[index] or "")), None)
    if check(appeared is not None and first is not None and origin is not None,
             "the node's appearance is in the kernel's log and the tool sent bytes after it",
             dmesg):
        since = int(device.lines[first].split()[0]) / 1e6
        gap_s = origin + since - (appeared + offset)
        print(f"adapter back: device_add to the node {appeared + offset - plugged:.3f} s; "
              f"the node to the tool's first byte {gap_s * 1000:.0f} ms "
              f"(± {uncertainty * 1000:.0f} ms, the guest's clock mapped to the host's)")
        check(-uncertainty <= gap_s < 5.0,
              f"the first byte follows the node's appearance within 5 s ({gap_s:.3f} s)")

    device.reset()
    status, out = wait_in_guest(guest, "batch", 45)
    records = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    results = [record.get("result") for record in records]
    check(status == 0 and results == ["success", "adapter-lost", "adapter-back", "success",
                                      "summary"],
          "the batch resumes at its place: unit 2 succeeds, status 0", out)
    check(device.wait_for(lambda line: line.startswith("firmware 3: 9600"), 10) is not None,
          "simulator a starts unit 2's firmware with 9600 8N1")
    summary = records[-1] if records else {}
    check(summary.get("port") == "a" and summary.get("units") == 2 and
          summary.get("failed") == 0 and summary.get("lost") == 1,
          "the summary of socket a: 2 units, none failed, its adapter lost once", out)


def case_hub(build):
    # Two adapters of one batch (one serial number) in ports 1 and 2 of a hub, each wired to its
    # own simulator: socket "a" is hub port 1.1 (simulator a), "b" hub port 1.2 (simulator b).
    # One unit more each than the test updates (a simulator that ends pulls its adapter).
    # Socket a also serves a batch of two that its adapter leaves and comes back to; its
    # transcript times the first byte the tool sends to the adapter that came back.
    devices = {"a": sim("--devices", "4", "--reset-on-key", "--transcript"),
               "b": sim("--devices", "2", "--reset-on-key")}
    try:
        with guest_module.Guest(build, adapters=[devices["a"].pty, devices["b"].pty],
                                hub=True) as guest:
            print(f"guest booted in {guest.boot_s:.1f} s")
            check(wait_for_node(guest, "/dev/ttyUSB0") and wait_for_node(guest, "/dev/ttyUSB1"),
                  "both adapters on the hub are there (ttyUSB0, ttyUSB1)")

            def places_match(when):
                """The listing's place of each ttyUSB is the one sysfs gives; returns
                {hub port: (node, place)}."""
                sysfs, sysfs_out = usb_serial_places(guest)
                ports, out = json_listing(guest)
                for node, (usb_device, place) in sorted(sysfs.items()):
                    port = ports.get(node, {})
                    check(port.get("place") == place,
                          f"{when}: the listing's place of {node} names hub port {usb_device}: "
                          f"{place}", f"{out}\n{sysfs_out}")
                    check((port.get("vendor_id") or "").lower() == "0403" and
                          (port.get("product_id") or "").lower() == "6001" and
                          port.get("serial") == "FT000001",
                          f"{when}: {node} is an FTDI 0403:6001 with serial FT000001", out)
                return {usb_device: (node, place) for node, (usb_device, place) in sysfs.items()}

            before = places_match("at boot")
            check(sorted(before) == ["1-1.1", "1-1.2"], "the adapters sit in hub ports 1 and 2",
                  str(before))
            if sorted(before) != ["1-1.1", "1-1.2"]:
                return

            # Both pulled, then plugged back in the reverse order of their numbers: the one that
            # had ttyUSB1 comes first and takes ttyUSB0.
            guest.pull(0)
            guest.pull(1)
            check(wait_for_node_gone(guest, "/dev/ttyUSB0") and
                  wait_for_node_gone(guest, "/dev/ttyUSB1"), "both adapters pulled")
            second = 0 if before["1-1.1"][0] == "/dev/ttyUSB1" else 1
            guest.plug(second)
            check(wait_for_node(guest, "/dev/ttyUSB0"), "the first plugged back is ttyUSB0")
            guest.plug(1 - second)
            check(wait_for_node(guest, "/dev/ttyUSB1"), "the second plugged back is ttyUSB1")
            after = places_match("plugged back")
            check(all(after.get(hub_port, ("",))[0] != node
                      for hub_port, (node, _) in before.items()),
                  "the adapters' ttyUSB numbers swapped", f"{before}\n{after}")
            check(all(after.get(hub_port, ("", ""))[1] == place
                      for hub_port, (_, place) in before.items()),
                  "each hub port keeps its place", f"{before}\n{after}")

            # A station by places: each socket reaches the simulator behind its hub port. Only
            # a's device is reset at first: a's unit ends while b's still waits for its loader.
            place = {"a": before["1-1.1"][1], "b": before["1-1.2"][1]}
            in_background(guest, "cli", f"trelvin2-cli --port a={place['a']},b={place['b']} "
                          "--baud 9600 --json")
            for name in ("a", "b"):
                check(wait_for_output(guest, "cli", f"^{name}: Reset oder Neustart", 20),
                      f"socket {name} waits for its loader")
            devices["a"].reset()
            success = '"unit":1,"result":"success","exit_status":0,"port":"{}"'
            check(wait_for_output(guest, "cli", success.format("a"), 30),
                  "socket a updates the unit behind hub port 1.1 (its device reset)")
            out = guest.check("cat /tmp/cli.out")
            check(devices["a"].wait_for(lambda line: line.startswith("firmware 1: 9600"), 10)
                  is not None, "simulator a starts its firmware with 9600 8N1")
            check(success.format("b") not in out and
                  devices["b"].wait_for(lambda line: line.startswith("firmware"), 0) is None,
                  "socket b still waits: its device, behind hub port 1.2, is not reset yet", out)
            devices["b"].reset()
            status, out = wait_in_guest(guest, "cli", 45)
            check(status == 0 and success.format("b") in out,
                  "socket b then updates the unit behind hub port 1.2", out)
            check(devices["b"].wait_for(lambda line: line.startswith("firmware 1: 9600"), 10)
                  is not None, "simulator b starts its firmware with 9600 8N1")

            batch_resumes(guest, devices["a"], place["a"])

            # A place with no adapter in it is refused as a missing port.
            guest.pull(1)
            check(wait_for_node_gone(guest, after["1-1.2"][0]), "adapter b pulled")
            status, out = guest.run(f"trelvin2-cli --port b={place['b']} --json 2>/dev/null")
            line = json.loads(out.splitlines()[0]) if out.startswith("{") else {}
            check(status == 3 and line.get("port") == "b" and line.get("unit", 0) is None,
                  "a place with no adapter: status 3, its JSON line with \"unit\": null", out)
    finally:
        for device in devices.values():
            device.stop()


# --- chip ----------------------------------------------------------------------------------------

def case_chip(build):
    chip_launcher = os.path.join(build, "trelvin2-chip")
    if not os.path.exists(chip_launcher):
        print("skipped: the build has no trelvin2-chip (gpsim, gpsim-dev or gputils missing)")
        sys.exit(guest_module.SKIP)
    folder = guest_module.tempfile.mkdtemp(prefix="trelvin2-drivers-chip-")
    flash = os.path.join(folder, "flash.bin")
    framing_file = os.path.join(folder, "framing")
    with open(framing_file, "w") as f:
        f.write("8N1\n")
    chip = HostDevice([chip_launcher, "--host-framing", framing_file, "--flash", flash,
                       "--reset-after", "1500"])
    try:
        with guest_module.Guest(build, adapters=[chip.pty]) as guest:
            print(f"guest booted in {guest.boot_s:.1f} s")
            check(wait_for_node(guest, "/dev/ttyUSB0"), "the FTDI adapter is ttyUSB0")
            status, out = guest.run("trelvin2-cli --port com1 --baud 57600 --framing 8O1", 90)
            check(status == 0, "trelvin2-cli updates the chip through ttyUSB0", out)
            check(chip.wait_for(lambda line: line.startswith("chip: application started"), 10)
                  is not None, "the chip starts its application")
    finally:
        lines = chip.stop()
    device = next((line for line in lines if line.startswith("device: ")), "")
    check(device.startswith("device: 57600 baud 8O1 (BaudCode 7, ProtocolCode 3)"),
          "the chip's launcher reads the new record back", "\n".join(lines[-10:]))
    with open(flash, "rb") as f:
        memory = f.read()
    check(memory[0x1D52:0x1D58] == bytes([7, 3, 0x0A, 0x0A, 0x0A, 0x0A]),
          "the record in the chip's flash: BaudCode 7, ProtocolCode 3, four 0x0A",
          memory[0x1D40:0x1D58].hex())
    subprocess.run(["rm", "-rf", folder])


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("sim", "unplug", "chip", "watch", "hub"):
        print(__doc__)
        return 2
    guest_module.skip_unless_possible(BUILD)
    start = time.monotonic()
    {"sim": case_sim, "unplug": case_unplug, "chip": case_chip,
     "watch": case_watch, "hub": case_hub}[sys.argv[2]](BUILD)
    print(f"{sys.argv[2]}: {time.monotonic() - start:.1f} s")
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed: " + "; ".join(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
