#!/usr/bin/env python3
"""Drawing while the thread is busy: busy_drawing.exe under Wine sets the progress bar to half and
blocks without servicing its window until told to end; a screenshot of the X server taken while it
blocks must show the bar half filled (its left quarter in another colour than its right quarter),
where one taken before the change shows it empty. Every step waits for an event (the program's
line, the window on the screen, the change drawn) with a bound only a hang reaches.

    drawing_while_busy.py BUSY_DRAWING_EXE SHOT_DIR
"""
import os
import shutil
import subprocess
import sys
import time

SKIP = 77


def quarter_colours(shot, x, y, w, h):
    """The mean colours of the left and the right quarter of the bar's inside."""
    def mean(left):
        crop = f"{w // 4 - 4}x{h - 8}+{left}+{y + 4}"
        out = subprocess.run(["convert", shot, "-crop", crop, "+repage", "-resize", "1x1!",
                              "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"],
                             capture_output=True, text=True, check=True).stdout
        return tuple(int(v) for v in out.split())
    return mean(x + 4), mean(x + w - w // 4)


def distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


WINDOW_TITLE = "RS232-Einstellung für das Trelvin 2"
HANG_S = 20  # only a hang takes this long


def window_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def shot_when(path, good, x, y, w, h, require_window=False):
    """Photographs the screen into PATH until GOOD((left, right)) holds for the bar's quarters;
    False after HANG_S. shot_when.last is the picture before the current one."""
    deadline = time.time() + HANG_S
    shot_when.last = None
    while time.time() < deadline:
        if require_window and not window_shown():
            time.sleep(0.05)
            continue
        subprocess.run(["import", "-window", "root", path], check=True)
        shot = quarter_colours(path, x, y, w, h)
        if good(shot):
            return True
        shot_when.last = shot
    return False


def main():
    exe, shots = sys.argv[1], sys.argv[2]
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no X server in DISPLAY (scripts/test-windows starts one)")
        return SKIP
    missing = [t for t in ("xdotool", "import", "convert") if not shutil.which(t)]
    if missing:
        print(f"SKIPPED: missing {', '.join(missing)} (scripts/setup installs them)")
        return SKIP
    os.makedirs(shots, exist_ok=True)
    before = os.path.join(shots, "busy-before.png")
    during = os.path.join(shots, "busy-during.png")
    program = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        ready = program.stdout.readline().split()
        if not ready or ready[0] != "ready":
            print(f"FAILED: no 'ready' from the program ({ready})")
            return 1
        x, y, w, h = (int(v) for v in ready[1:])
        # The window is serviced until "change": once shown, two pictures in a row agree.
        if not shot_when(before, lambda shot: shot == shot_when.last, x, y, w, h,
                         require_window=True):
            print("FAILED: the main window did not show")
            return 1
        program.stdin.write("change\n")
        program.stdin.flush()
        if program.stdout.readline().strip() != "changed":
            print("FAILED: no 'changed' from the program")
            return 1
        # From here the program blocks until "end": whatever the picture shows, it drew busy.
        drawn = shot_when(during, lambda shot: distance(*shot) > 90, x, y, w, h)
        still_busy = program.poll() is None
        program.stdin.write("end\n")
        program.stdin.flush()
    finally:
        try:
            program.stdin.close()
        except OSError:
            pass
        program.wait(timeout=30)
    if not drawn:
        print("  the change did not reach the screen while the program blocked")
    left_before, right_before = quarter_colours(before, x, y, w, h)
    left_during, right_during = quarter_colours(during, x, y, w, h)
    print(f"  bar at {x},{y} {w}x{h}; before: left {left_before} right {right_before}; "
          f"while it blocks: left {left_during} right {right_during}")
    ok = True
    for what, good in (
            ("the picture was taken while the program blocked", still_busy),
            ("before the change the bar is empty", distance(left_before, right_before) < 30),
            ("while the thread blocks, the left half is filled", distance(left_during, right_during) > 90),
            ("and the right half is still empty", distance(right_during, right_before) < 30),
            ("the program ended with status 0", program.returncode == 0)):
        print(f"  {'ok' if good else 'FAILED'}: {what}")
        ok = ok and good
    print("PASSED" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
