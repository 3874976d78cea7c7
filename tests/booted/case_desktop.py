"""The desktop tool on real drivers, under Xvfb and openbox in the booted guest, run by a user of
the serial group and driven with xdotool as tests/e2e does (its positions and titles):

- an update through ttyS1 (8250), the adapters held by another program;
- the port window, opened with no port it could offer (ttyS1 held, both adapters pulled), offers
  an adapter plugged while it is open and drops it when it is pulled: its "Kein COM-PORT
  installiert!!" goes and comes back; plugged once more, OK takes it and the update through
  ttyUSB0 (ftdi_sio) succeeds;
- the adapter pulled during an update (in the wait for the loader): the status line tells the
  failure in red well before the loader's 30 s limit (so it is the lost port, not a silent
  loader), no firmware starts, and the tool stays open until its window is closed.
"""
import os
import re
import shlex
import sys
import time

from booted_guest import PLACES, expect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import e2e  # noqa: E402

PACKAGES = ["xvfb", "xdotool", "openbox", "imagemagick", "x11-utils", "wmctrl"]
USER = "techniker"
DISPLAY = ":1"
HANG = 60  # a wait only a program that never gets there reaches, under TCG beside compilers
LOADER_LIMIT_S = 30  # the wait for the loader's answer before the tool calls it silent



class Desktop:
    """The X session of USER in the guest and the tool in it."""

    def __init__(self, guest):
        self.guest = guest
        guest.dialout_user(USER)
        self.x(f"Xvfb {DISPLAY} -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &")
        self.until("xdpyinfo >/dev/null 2>&1", 30, "Xvfb answers")
        self.x("openbox --sm-disable >/tmp/openbox.log 2>&1 &")
        self.until("wmctrl -m >/dev/null 2>&1", 30, "openbox runs")

    def x(self, command, timeout=60):
        """command (sh) as USER on the display; its (status, output)."""
        return self.guest.run(f"runuser -u {USER} -- env DISPLAY={DISPLAY} HOME=/home/{USER} "
                              f"sh -c {shlex.quote(command)}", timeout)

    def until(self, condition, limit_s, what):
        status, out = self.x(f"for i in $(seq {limit_s * 10}); do {condition} && exit 0; "
                             "sleep 0.1; done; exit 1", limit_s + 30)
        if status != 0:
            raise AssertionError(f"{what}: not within {limit_s} s\n{out}")

    def start_tool(self):
        self.guest.check("rm -f /tmp/tool.status")
        self.x("(trelvin2-rs232; echo $? >/tmp/tool.status) >/tmp/tool.out 2>&1 &")

    def tool_status(self, limit_s):
        """The tool's exit status once it ended, None after limit_s."""
        status, _ = self.guest.run(f"for i in $(seq {limit_s * 10}); do [ -s /tmp/tool.status ] "
                                   "&& exit 0; sleep 0.1; done; exit 1", limit_s + 30)
        return int(self.guest.check("cat /tmp/tool.status")) if status == 0 else None

    def window(self, title, limit_s=HANG):
        pattern = shlex.quote(f"^{re.escape(title)}$")
        self.until(f"xdotool search --onlyvisible --name {pattern} >/dev/null", limit_s,
                   f"the window '{title}' shows")
        return self.x(f"xdotool search --onlyvisible --name {pattern}")[1].split()[-1]

    def gone(self, title, limit_s=HANG):
        pattern = shlex.quote(f"^{re.escape(title)}$")
        self.until(f"! xdotool search --onlyvisible --name {pattern} >/dev/null", limit_s,
                   f"the window '{title}' closes")

    def click(self, wid, position):
        self.x(f"xdotool windowactivate --sync {wid}; xdotool mousemove --window {wid} "
               f"{position[0]} {position[1]} click 1; sleep 0.5")

    def choose(self, wid, list_position, steps_down):
        self.click(wid, list_position)
        keys = " ".join(["Home", *(["Down"] * steps_down), "Return"])
        self.x(f"for key in {keys}; do xdotool key $key; sleep 0.3; done")

    def pixels(self, wid, area):
        """How many pixels in area of window wid are dark (text) and how many red."""
        x, y, w, h = area
        status, out = self.x(f"import -window {wid} /tmp/look.png && convert /tmp/look.png "
                             f"-crop {w}x{h}+{x}+{y} +repage -format %c histogram:info:-")
        if status != 0:
            raise AssertionError(f"no picture of window {wid}:\n{out}")
        dark = red = 0
        for count, r, g, b in re.findall(r"(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", out):
            count, r, g, b = int(count), int(r), int(g), int(b)
            if r + g + b < 200:
                dark += count
            if r > 150 and g < 90 and b < 90:
                red += count
        return dark, red

    def wait_for_pixels(self, wid, area, drawn, what, limit_s=HANG):
        deadline = time.monotonic() + limit_s
        while True:
            dark, red = self.pixels(wid, area)
            if drawn(dark, red):
                print(f"ok: {what} ({dark} dark, {red} red pixels)")
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not within {limit_s} s ({dark} dark, {red} red)\n"
                                     + self.guest.run("cat /tmp/tool.out")[1])
            time.sleep(0.5)

    def through_settings(self, rate_steps, framing_steps):
        """Port window "OK", the settings' choices and "Speichern"; returns the main window."""
        port = self.window(e2e.PORT_TITLE)
        self.click(port, e2e.PORT_OK)
        self.gone(e2e.PORT_TITLE)
        settings = self.window(e2e.SETTINGS_TITLE)
        if rate_steps is not None:
            self.choose(settings, e2e.RATE_LIST, rate_steps)
        if framing_steps is not None:
            self.choose(settings, e2e.FRAMING_LIST, framing_steps)
        self.click(settings, e2e.SAVE_BUTTON)
        self.gone(e2e.SETTINGS_TITLE)
        return self.window(e2e.MAIN_TITLE)

    def close(self):
        self.guest.run(f"pkill -u {USER} -x trelvin2-rs232; pkill -u {USER} -x openbox; "
                       f"pkill -u {USER} -x Xvfb; sleep 1")


def node(guest, number):
    return guest.check(f"readlink -f /dev/serial/by-path/{PLACES[number]}-port0").strip()


def hold(guest, *nodes):
    """Another serial program holds the nodes (flock, as picocom does)."""
    for path in nodes:
        guest.check(f"stty -F {path} clocal; (flock -n {path} sleep 3600 &) ; sleep 0.2")


def release(guest):
    guest.run("pkill -x -f 'sleep 3600'; pkill -x flock; true")


def wait_gone(guest, path, limit_s=30):
    status, _ = guest.run(f"for i in $(seq {limit_s * 10}); do [ ! -e {path} ] && exit 0; "
                          "sleep 0.1; done; exit 1", limit_s + 30)
    expect(status == 0, f"{path} goes")


def wait_there(guest, number, limit_s=30):
    path = f"/dev/serial/by-path/{PLACES[number]}-port0"
    status, _ = guest.run(f"for i in $(seq {limit_s * 10}); do [ -e {path} ] && "
                          f"[ \"$(stat -L -c %G {path})\" = dialout ] && exit 0; sleep 0.1; done; "
                          "exit 1", limit_s + 30)
    expect(status == 0, f"adapter {number + 1} is back at {PLACES[number]}")


def firmware(device, seen, rate, framing, limit_s=HANG):
    return device.wait_for(lambda text: text.startswith("firmware ")
                           and f" {rate} baud {framing} " in text, limit_s, start=seen)


def check(guest, host):
    desktop = Desktop(guest)
    try:
        # ttyS1: the adapters held, so that the port window chooses the 16550A.
        hold(guest, node(guest, 0), node(guest, 1))
        seen = len(host.ttyS1.lines)
        desktop.start_tool()
        main = desktop.through_settings(0, 1)
        desktop.click(main, e2e.START_BUTTON)
        expect(firmware(host.ttyS1, seen, "300", "8O1") is not None,
               "ttyS1: the device starts its firmware at 300 baud 8O1")
        expect(desktop.tool_status(HANG) == 0, "ttyS1: the tool ends by itself with status 0",
               guest.run("cat /tmp/tool.out")[1])
        release(guest)

        # The port window with nothing to offer, then an adapter plugged and pulled while it is open.
        hold(guest, "/dev/ttyS1")
        gone = [node(guest, n) for n in (0, 1)]
        guest.unplug(0)
        guest.unplug(1)
        for path in gone:
            wait_gone(guest, path)
        desktop.start_tool()
        port = desktop.window(e2e.PORT_TITLE)
        desktop.wait_for_pixels(port, e2e.PORT_MESSAGE, lambda dark, red: dark > 40,
                                '"Kein COM-PORT installiert!!" with no port to offer')
        guest.plug(0)
        wait_there(guest, 0)
        desktop.wait_for_pixels(port, e2e.PORT_MESSAGE, lambda dark, red: dark <= 40,
                                "adapter 1 plugged: the port window offers it, its message goes")
        guest.unplug(0)
        desktop.wait_for_pixels(port, e2e.PORT_MESSAGE, lambda dark, red: dark > 40,
                                "adapter 1 pulled: the port window drops it, the message returns")
        guest.plug(0)
        wait_there(guest, 0)
        desktop.wait_for_pixels(port, e2e.PORT_MESSAGE, lambda dark, red: dark <= 40,
                                "plugged again: offered again")
        seen = len(host.adapters[0].lines)
        main = desktop.through_settings(None, None)
        desktop.click(main, e2e.START_BUTTON)
        expect(firmware(host.adapters[0], seen, "115200", "8N1") is not None,
               "ttyUSB0: the device starts its firmware at 115200 baud 8N1")
        expect(desktop.tool_status(HANG) == 0, "ttyUSB0: the tool ends by itself with status 0",
               guest.run("cat /tmp/tool.out")[1])

        # The adapter pulled during an update (in the wait for the loader, which answers 2 s
        # after the tool's first byte).
        seen = len(host.adapters[0].lines)
        desktop.start_tool()
        main = desktop.through_settings(None, None)
        desktop.click(main, e2e.START_BUTTON)
        lost = node(guest, 0)
        pulled = time.monotonic()
        guest.unplug(0)
        desktop.wait_for_pixels(main, e2e.STATUS_LINE, lambda dark, red: red > 20,
                                "adapter 1 pulled in the update: the failure stands in red")
        # The only other failure of the wait for the loader is its silence, told after 30 s.
        took = time.monotonic() - pulled
        expect(took < LOADER_LIMIT_S / 2,
               f"told as a lost port, not as a silent loader ({took:.1f} s after the pull)")
        expect(desktop.tool_status(2) is None, "the tool stays open after the lost port")
        expect(firmware(host.adapters[0], seen, "115200", "8N1", 1) is None,
               "no firmware starts on the device")
        desktop.x(f"wmctrl -c {shlex.quote(e2e.MAIN_TITLE)}")
        expect(desktop.tool_status(HANG) == 0, "closing the main window ends the tool with status 0",
               guest.run("cat /tmp/tool.out")[1])
        wait_gone(guest, lost)
    finally:
        desktop.close()
        release(guest)
        for number in (0, 1):
            if guest.run(f"[ -e /dev/serial/by-path/{PLACES[number]}-port0 ]")[0] != 0:
                guest.plug(number)
                wait_there(guest, number)
