"""udev on a booted Debian 12: what it does to the adapters, for a user of the serial group.

- a watch (--list-ports --watch --json, as that user) tells an adapter plugged while it runs
  free once udev has given the node its group, whatever it said the moment the node came;
- /dev/serial/by-path and /dev/serial/by-id names and a place as --list-ports shows it work as
  --port: a whole update through each, as that user;
- the package's example udev rule, set to the adapter's serial number and installed as its
  comments say, makes /dev/com1 (group dialout, mode 0660), and --port com1 updates the unit.
"""
import json
import time

from booted_guest import PLACES, SERIALS, expect

USER = "techniker"  # made with useradd -m -G dialout (BootedGuest.dialout_user)
RULE = "/usr/share/doc/trelvin2-rs232/udev/99-trelvin2.rules"




def by_path(place):
    return f"/dev/serial/by-path/{place}-port0"


def as_user(command):
    return f"runuser -u {USER} -- {command}"


def update(guest, host, adapter, port, rate, framing, what):
    """A whole update through port as the user; the simulator of adapter must see the firmware
    start with the new record."""
    simulator = host.adapters[adapter]
    seen = len(simulator.lines)
    status, out = guest.run(as_user(f"trelvin2-cli --port {port} --baud {rate} --framing {framing}"),
                            120)
    expect(status == 0 and "erfogreich" in out, f"{what}: trelvin2-cli --port {port} succeeds",
           f"status {status}\n{out}")
    line = simulator.wait_for(lambda text: text.startswith("firmware ")
                              and f" {rate} baud {framing} " in text, 10, start=seen)
    expect(line is not None, f"{what}: the device starts its firmware at {rate} {framing}",
           "\n".join(str(text) for text in simulator.lines[seen:]))


def watch_lines(guest):
    out = guest.check("cat /tmp/watch.out")
    lines = []
    for text in out.splitlines():
        try:
            lines.append(json.loads(text))
        except ValueError:
            raise AssertionError(f"the watch wrote a line that is no JSON: {text!r}\n{out}")
    return lines, out


# udev gives the node its group only after a while, as on a loaded machine: the node is root's
# alone (0600) from the kernel until the rule's program has waited 2 s.
SLOW_GROUP_RULE = ("SUBSYSTEM==\"tty\", ATTRS{serial}==\"%s\", GROUP=\"root\", MODE=\"0600\", "
                   "RUN+=\"/bin/sh -c 'sleep 2; chgrp dialout /dev/%%k; chmod 0660 /dev/%%k'\"")


def watch_plug(guest, what):
    """Adapter 2 pulled, the user's watch started, adapter 2 plugged: the watch's events for its
    place must end in free on udev's node, with no removed between. Returns the events."""
    node = guest.check(f"readlink -f {by_path(PLACES[1])}").strip()
    guest.unplug(1)
    expect(guest.wait_for(f"[ ! -e {by_path(PLACES[1])} ] && [ ! -e {node} ]", 30),
           f"{what}: adapter 2 pulled, its node and by-path name go")
    guest.check(f"{as_user('trelvin2-cli --list-ports --watch --json')} >/tmp/watch.out 2>&1 &")
    expect(guest.wait_for("grep -q '\"port\":\"com9\"' /tmp/watch.out", 20),
           f"{what}: the watch lists the ports")
    guest.plug(1)
    deadline = time.monotonic() + 30
    while True:
        lines, out = watch_lines(guest)
        events = [line for line in lines if line.get("place") == PLACES[1] and "event" in line]
        if events and events[-1]["state"] == "free":
            break
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: the watch does not tell the adapter plugged at "
                                 f"{PLACES[1]} free within 30 s:\n{out}")
        time.sleep(0.5)
    print(f"{what}: the watch told " + ", ".join(f"{e['event']} {e['state']}" for e in events))
    expect(events[0]["event"] == "added", f"{what}: the plugged adapter comes as added", out)
    expect(all(e["event"] in ("added", "changed") for e in events),
           f"{what}: and is not told gone in between", out)
    node = guest.check(f"readlink -f {by_path(PLACES[1])}").strip()
    expect(events[-1]["device"] == node, f"{what}: the watch's device is udev's node {node}", out)
    # A background job of sh ignores SIGINT: SIGTERM ends the watch.
    status, out = guest.run(f"pkill -TERM -u {USER} -x trelvin2-cli; for i in $(seq 50); do "
                            f"pgrep -u {USER} -x trelvin2-cli >/dev/null || exit 0; sleep 0.1; "
                            "done; exit 1")
    expect(status == 0, f"{what}: SIGTERM ends the watch", out)
    return events


def check_watch(guest):
    watch_plug(guest, "udev as it comes")
    guest.check(f"cat >/etc/udev/rules.d/98-slow-group.rules <<'EOF'\n"
                f"{SLOW_GROUP_RULE % SERIALS[1]}\nEOF\nudevadm control --reload-rules")
    try:
        events = watch_plug(guest, "udev 2 s late")
        expect(events[0]["state"] == "not_permitted",
               "udev 2 s late: the watch first tells the adapter not permitted", str(events))
    finally:
        guest.run("rm -f /etc/udev/rules.d/98-slow-group.rules; udevadm control --reload-rules")
    expect(guest.check(f"stat -L -c '%G %a' {by_path(PLACES[1])}").strip() == "dialout 660",
           "adapter 2's node is group dialout again")


def check_rule(guest, host):
    """The example rule, set to adapter 1's serial number, installed as its comments say."""
    status, out = guest.run(f"sed 's/ATTRS{{serial}}==\"A12345\"/ATTRS{{serial}}==\"{SERIALS[0]}\"/' "
                            f"{RULE} >/etc/udev/rules.d/99-trelvin2.rules && "
                            f"grep -c {SERIALS[0]} /etc/udev/rules.d/99-trelvin2.rules && "
                            "udevadm control --reload-rules && "
                            "udevadm trigger --subsystem-match=tty && udevadm settle")
    expect(status == 0, f"the package's {RULE} installs as its comments say", out)
    try:
        node = guest.check(f"readlink -f {by_path(PLACES[0])}").strip()
        expect(guest.run("readlink -f /dev/com1")[1].strip() == node,
               f"/dev/com1 is the adapter's node {node}")
        expect(guest.check("stat -L -c '%G %a' /dev/com1").strip() == "dialout 660",
               "/dev/com1 is group dialout, mode 0660")
        expect("ID_MM_DEVICE_IGNORE=1" in guest.check("udevadm info -q property /dev/com1"),
               "ModemManager is told to leave it alone")
        guest.unplug(0)
        expect(guest.wait_for("[ ! -e /dev/com1 ]", 30), "pulled: /dev/com1 goes")
        guest.plug(0)
        expect(guest.wait_for("[ -e /dev/com1 ]", 30), "plugged back: /dev/com1 comes")
        update(guest, host, 0, "com1", "57600", "8O1", "the rule's name")
    finally:
        guest.run("rm -f /etc/udev/rules.d/99-trelvin2.rules; udevadm control --reload-rules; "
                  "udevadm trigger --subsystem-match=tty; udevadm settle")


def check(guest, host):
    guest.dialout_user(USER)
    # ftdi_sio comes some 20 s into the boot, and udev's names after it.
    for place in PLACES:
        expect(guest.wait_for(f"[ -e {by_path(place)} ]", 60),
               f"udev names the adapter at {place} {by_path(place)}")
        expect(guest.check(f"stat -L -c '%G %a' {by_path(place)}").strip() == "dialout 660",
               f"its node is group dialout, mode 0660")
    ids = guest.check("ls /dev/serial/by-id/").split()
    for serial in SERIALS:
        expect(any(name.endswith(f"_{serial}-if00-port0") for name in ids),
               f"/dev/serial/by-id names the adapter {serial}", "\n".join(ids))

    check_watch(guest)

    by_id = next(name for name in ids if name.endswith(f"_{SERIALS[0]}-if00-port0"))
    for port, rate, framing, what in [
        (by_path(PLACES[0]), "9600", "8E1", "a by-path name"),
        (f"/dev/serial/by-id/{by_id}", "115200", "8N1", "a by-id name"),
        (PLACES[0], "1200", "8O1", "a place"),
    ]:
        update(guest, host, 0, port, rate, framing, what)

    check_rule(guest, host)
