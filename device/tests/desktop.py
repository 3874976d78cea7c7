#!/usr/bin/env python3
"""The desktop tool against the chip: trelvin2-rs232 under Xvfb (Linux), or trelvin2-rs232.exe
under Wine with the chip as COM1 (Windows), updates the chip to "19200" / "8E1" and ends by
itself. The sessions, clicks and windows are those of the end-to-end tests against trelvin2-sim.

    desktop.py linux BUILD
    desktop.py windows WINDOWS_BUILD LINUX_BUILD COM1_LINK

Exit status 0 passed, 1 failed, 77 skipped (no trelvin2-chip, not root, or tools missing).
"""
import os
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "win32-e2e"))
import e2e  # noqa: E402
from e2e import Failure, check  # noqa: E402

SKIP = 77


def start_chip(s, launcher, link):
    """trelvin2-chip linked as LINK: the chip has been running its application, and the
    operator resets it 2 s after the tool's first call; it ends once the application runs."""
    if os.path.lexists(link):
        raise Failure(f"{link} exists already; refusing to replace it")
    proc = s.spawn([launcher, "--link", link, "--reset-after", "2000", "--once"], "chip")
    return s.wait_for_link(proc, link, "trelvin2-chip", 30)


def update(s, launcher, link):
    """A whole update with "19200" and "8E1" against the chip, ending by itself."""
    if s.__class__ is e2e.Session:
        e2e.hold_machine_ports(s)
    chip = start_chip(s, launcher, link)
    s.start_tool()
    s.window(e2e.PORT_TITLE, timeout=30)
    # "19200" is item 5 of the rate list, "8E1" the first of the framing list.
    main = e2e.through_settings(s, 5, 0)
    s.click(main, e2e.START_BUTTON)
    started = s.wait_for_output(chip, r"^chip: application started, .*$", 60)
    success_at = time.time()
    check("9 bits" in started.group(0), f"the application runs with 9-bit characters "
          f"({started.group(0)})")
    line = s.wait_for_output(chip, r"^device: .*$", 20).group(0)
    check(line.startswith("device: 19200 baud 8E1 (BaudCode 5, ProtocolCode 1)"),
          f"the chip's record says 19200 baud 8E1 ({line})")
    status = s.wait_tool_exit(15)
    took = time.time() - success_at
    check(status == 0, f"the tool ends with status 0 ({status})")
    check(2.5 <= took <= 6.0, f"the tool ends by itself about 3 s after success ({took:.1f} s)")


def main():
    kind = sys.argv[1]
    if kind == "linux":
        build = os.path.abspath(sys.argv[2])
        launcher = os.path.join(build, "trelvin2-chip")
        link = "/dev/com1"
        if os.geteuid() != 0:
            print("SKIPPED: the desktop tool finds its ports as /dev/comN, which needs root")
            return SKIP
        tools = ("Xvfb", "xdpyinfo", "xprop", "openbox", "xdotool", "wmctrl", "import", "convert")
        session = e2e.Session(build, "chip-desktop")
    else:
        import e2e_wine  # noqa: E402
        build, linux_build, link = os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
        launcher = os.path.join(linux_build, "trelvin2-chip")
        tools = ("wine", "xdotool", "wmctrl", "xwininfo", "import", "convert")
        display = os.environ.get("DISPLAY", "")
        if not display or subprocess.run(["wmctrl", "-m"], capture_output=True).returncode != 0:
            print("SKIPPED: no X server with a window manager in DISPLAY")
            return SKIP
        session = e2e_wine.WineSession(build, "chip-windows", os.path.join(linux_build,
                                                                          "trelvin2-sim"), link)
    if not os.path.exists(launcher):
        print(f"SKIPPED: no {launcher} (gpsim, gpsim-dev or gputils missing)")
        return SKIP
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print(f"SKIPPED: missing {', '.join(missing)} (scripts/setup installs them)")
        return SKIP
    scenarios = {"update": lambda s: update(s, launcher, link)}
    return e2e.run_scenario(session, scenarios, "update")


if __name__ == "__main__":
    sys.exit(main())
