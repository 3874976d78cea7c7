"""The station as a service on a booted Debian 12: trelvin2-station@line1 from the package.

- prepare(): /etc/trelvin2/line1.station names two sockets by place (adapter 1 and 2's hub
  ports) and the unit is enabled for multi-user.target, as "systemctl enable" does;
- the service starts at boot and is active (Type=notify: systemd has its READY=1), with its
  status line of units done and failed per socket;
- it updates the units the host's simulators bring at its two places, hands-free;
- killed (SIGKILL), it is started again (Restart=on-failure) and goes on updating;
- its journal holds one record per unit with the fields named, and none of their lines twice;
- the figure of systemd-analyze security for it.
At the end the service is stopped, so that the adapters are free for the cases after it.
"""
import json
import os
import re
import time

from booted_guest import PLACES, expect

# Its unit starts at boot and holds both adapters: it runs before the other cases, and stops it.
ORDER = 10
UNIT = "trelvin2-station@line1.service"
STATION = "/etc/trelvin2/line1.station"
SOCKETS = ["links-1", "links-2"]  # at PLACES[0] and PLACES[1], adapters 0 and 1
# What every unit's record carries; a successful unit also its answer times and margin.
UNIT_FIELDS = ["MESSAGE", "PRIORITY", "TRELVIN2_SOCKET", "TRELVIN2_PLACE", "TRELVIN2_UNIT",
               "TRELVIN2_RESULT", "TRELVIN2_EXIT_STATUS", "TRELVIN2_RATE", "TRELVIN2_FRAMING",
               "TRELVIN2_RECORD"]
SUCCESS_FIELDS = ["TRELVIN2_CONNECT_MS", "TRELVIN2_CONNECT_LIMIT_MS", "TRELVIN2_SECURITY_MS",
                  "TRELVIN2_ERASE_MAX_MS", "TRELVIN2_BLOCK_MAX_MS", "TRELVIN2_MARGIN_MS",
                  "TRELVIN2_MARGIN_OF", "TRELVIN2_RESET_TO_START_S"]
FIRMWARE = re.compile(r"^firmware \d+: \d+ baud ")


def prepare(root):
    folder = os.path.join(root, "etc/trelvin2")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(root, STATION.lstrip("/")), "w") as station:
        station.write("# The fixture of the booted guest: two sockets by their hub ports.\n")
        for name, place in zip(SOCKETS, PLACES):
            station.write(f"{name}={place}\n")
    wants = os.path.join(root, "etc/systemd/system/multi-user.target.wants")
    os.makedirs(wants, exist_ok=True)
    template = "trelvin2-station@.service"
    # Where the package puts it (/lib is /usr/lib in Debian 12's root).
    for unit_dir in ("/lib/systemd/system", "/usr/lib/systemd/system"):
        if os.path.exists(root + unit_dir + "/" + template):
            os.symlink(f"{unit_dir}/{template}", os.path.join(wants, UNIT))
            return
    raise FileNotFoundError(f"the package's {template} is not in the root")




def show(guest, prop):
    return guest.check(f"systemctl show -p {prop} --value {UNIT}").strip()


def journal(guest):
    """Every entry of the unit's journal, as journalctl -o json gives them."""
    out = guest.check(f"journalctl -u {UNIT} -o json --no-pager", 120)
    entries = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("{"):
            entries.append(json.loads(line))
    return entries


def unit_records(entries, invocation=None):
    return [e for e in entries if "TRELVIN2_UNIT" in e
            and (invocation is None or e.get("_SYSTEMD_INVOCATION_ID") == invocation)]


def wait_for_units(guest, invocation, per_socket, limit_s):
    """Waits until each socket has per_socket successful units in the invocation's journal."""
    deadline = time.monotonic() + limit_s
    while True:
        records = unit_records(journal(guest), invocation)
        done = {s: sum(1 for r in records if r["TRELVIN2_SOCKET"] == s
                       and r["TRELVIN2_RESULT"] == "success") for s in SOCKETS}
        if all(count >= per_socket for count in done.values()):
            return done
        if time.monotonic() > deadline:
            raise AssertionError(f"within {limit_s} s the service updated only {done}:\n"
                                 + guest.run(f"systemctl status {UNIT} --no-pager; "
                                             f"journalctl -u {UNIT} --no-pager | tail -40")[1])
        time.sleep(2)


def check(guest, host):
    try:
        check_service(guest, host)
    finally:
        # The adapters are free again for the cases after this one, whatever became of it.
        guest.run(f"systemctl stop {UNIT}", 120)


def check_service(guest, host):
    # ftdi_sio comes some 20 s into the boot; the service, often started before, waits at a place
    # that has no adapter yet.
    for place in PLACES:
        expect(guest.wait_for(f"[ -e /dev/serial/by-path/{place}-port0 ]", 60),
               f"an adapter is at {place}")
    expect(guest.check(f"systemctl is-enabled {UNIT}").strip() == "enabled", f"{UNIT} is enabled")
    expect(guest.wait_for(f"systemctl is-active -q {UNIT}", 90),
           f"{UNIT} started at boot and is active: systemd has its READY=1",
           guest.run(f"systemctl status {UNIT} --no-pager; journalctl -u {UNIT} --no-pager")[1])
    print(guest.run(f"systemctl status {UNIT} --no-pager | head -12")[1])
    first = show(guest, "InvocationID")
    first_pid = show(guest, "MainPID")
    expect(show(guest, "NRestarts") == "0",
           "it started once: a place whose adapter came later was waited for, not failed",
           guest.run(f"journalctl -b -u {UNIT} --no-pager -o short-monotonic | head -60; "
                     "journalctl -b -k --no-pager -o short-monotonic | grep -i -e usb -e tty "
                     "| head -30")[1])

    done = wait_for_units(guest, first, 2, 180)
    status = show(guest, "StatusText")
    print(f"its status line: {status}")
    socket = r"\d+ Einheit(en)?, \d+ fehlgeschlagen(, wartet auf Adapter)?"
    expect(re.fullmatch(rf"links-1: {socket}; links-2: {socket}", status) is not None,
           "its status line counts units done and failed per socket", status)
    expect(True, f"it updated the units at both places: {done}")

    guest.check(f"systemctl kill -s KILL {UNIT}")
    expect(guest.wait_for(f"[ \"$(systemctl show -p MainPID --value {UNIT})\" != 0 ] && "
                                f"[ \"$(systemctl show -p MainPID --value {UNIT})\" != {first_pid} ] && "
                                f"systemctl is-active -q {UNIT}", 60),
           "killed with SIGKILL, it is started again and active (Restart=on-failure)",
           guest.run(f"systemctl status {UNIT} --no-pager")[1])
    expect(int(show(guest, "NRestarts")) >= 1, "systemd counts the restart")
    second = show(guest, "InvocationID")
    wait_for_units(guest, second, 1, 120)
    expect(True, "after its restart it goes on updating at both places")

    status, out = guest.run(f"systemd-analyze security {UNIT} --no-pager", 120)
    figure = next((line for line in out.splitlines() if "Overall exposure level" in line), None)
    print(f"figure: systemd-analyze security {UNIT}: {figure.strip() if figure else None}")
    expect(figure is not None, "systemd-analyze security gives its figure", out)

    guest.check(f"systemctl stop {UNIT}", 60)
    expect(guest.run(f"systemctl is-failed {UNIT}")[1].strip() == "inactive",
           "stopped, it ends without a failure (its status after SIGTERM counts as success)")

    entries = journal(guest)
    records = unit_records(entries)
    missing = [(r.get("TRELVIN2_SOCKET"), r.get("TRELVIN2_UNIT"), name) for r in records
               for name in UNIT_FIELDS + (SUCCESS_FIELDS if r.get("TRELVIN2_RESULT") == "success"
                                          else []) if name not in r]
    expect(not missing, f"each of its {len(records)} unit records has the fields named",
           str(missing[:10]))
    for socket, place in zip(SOCKETS, PLACES):
        places = {r["TRELVIN2_PLACE"] for r in records if r["TRELVIN2_SOCKET"] == socket}
        expect(places == {place}, f"{socket}'s records name its place {place}", str(places))
    # One record per unit: within a run each socket's unit numbers come once each, 1, 2, 3, ...
    for invocation in {r["_SYSTEMD_INVOCATION_ID"] for r in records}:
        for socket in SOCKETS:
            numbers = [int(r["TRELVIN2_UNIT"]) for r in records
                       if r["_SYSTEMD_INVOCATION_ID"] == invocation and r["TRELVIN2_SOCKET"] == socket]
            expect(sorted(numbers) == list(range(1, len(numbers) + 1)),
                   f"run {invocation[:8]}, {socket}: one record for each of its {len(numbers)} units",
                   str(numbers))
    # And as many successful units as the devices started their firmware; the kill may take one
    # unit whose firmware had started before its record was sent.
    for number, socket in enumerate(SOCKETS):
        started = sum(1 for line in host.adapters[number].lines
                      if line is not None and FIRMWARE.match(line))
        ok = sum(1 for r in records if r["TRELVIN2_SOCKET"] == socket
                 and r["TRELVIN2_RESULT"] == "success")
        expect(ok <= started <= ok + 1,
               f"{socket}: {ok} successful unit records, {started} firmware starts of its device")
    # The unit's line is in its record only, not once more from standard output.
    doubled = [e["MESSAGE"] for e in entries if "TRELVIN2_SOCKET" not in e
               and isinstance(e.get("MESSAGE"), str) and re.search(r"Einheit \d+: erfolgreich",
                                                                   e["MESSAGE"])]
    expect(not doubled, "no unit's line comes twice in the journal", "\n".join(doubled[:5]))
    summaries = [e for e in entries if e.get("TRELVIN2_RESULT") == "summary"
                 and e.get("_SYSTEMD_INVOCATION_ID") == second]
    expect(sorted(e["TRELVIN2_SOCKET"] for e in summaries) == SOCKETS,
           "stopped, each socket's summary is in the journal",
           "\n".join(e.get("MESSAGE", "") for e in summaries))
    print("a unit's record: " + json.dumps({k: v for k, v in records[-1].items()
                                            if k.startswith("TRELVIN2_") or k in ("MESSAGE", "PRIORITY")},
                                           ensure_ascii=False))
