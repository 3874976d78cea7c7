#!/usr/bin/env python3
"""The layers hold: a file of a lower layer, compiled exactly as the build compiles it, cannot
include a header of a layer above it (the header is simply not found), and can include what its
own layer and those below expose.

    upward_includes.py BUILD_DIR SOURCE_DIR

Each case takes the command that compile_commands.json gives for a real file of the layer and
compiles a one-line probe with it instead (syntax only).
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# (a file of the layer, the header it includes, whether the build must find it)
CASES = [
    # The update: the seams and its own headers, no window, no toolkit, no process state.
    ("loader/erase_step.cpp", "loader/update_panel.h", True),
    ("loader/erase_step.cpp", "serial/serial_link.h", True),
    ("loader/erase_step.cpp", "clock/clock.h", True),
    ("loader/erase_step.cpp", "app/desktop_state.h", False),
    ("loader/erase_step.cpp", "app/cli/cli_panel.h", False),
    ("loader/erase_step.cpp", "ui/toolkit.h", False),
    ("loader/erase_step.cpp", "ui/program_windows.h", False),
    # The seams: nothing above them.
    ("serial/traced_link.cpp", "serial/serial_link.h", True),
    ("serial/traced_link.cpp", "loader/update_sequence.h", False),
    ("serial/traced_link.cpp", "ui/toolkit.h", False),
    # The platform's link: the seams, not the update or the windows.
    ("serial/posix/posix_serial_link.cpp", "serial/serial_link.h", True),
    ("serial/posix/posix_serial_link.cpp", "loader/open_port.h", False),
    ("serial/posix/posix_serial_link.cpp", "ui/port_selection.h", False),
    # The windows: the update's tables and the Toolkit seam, not the desktop program.
    ("ui/program_windows.cpp", "ui/toolkit.h", True),
    ("ui/program_windows.cpp", "loader/link_config_record.h", True),
    ("ui/program_windows.cpp", "app/desktop_state.h", False),
    ("ui/program_windows.cpp", "ui/qt/qt_toolkit.h", False),
    # A toolkit: the seam and the shared half, no window and no update.
    ("ui/qt/event_wait.cpp", "ui/event_queue.h", True),
    ("ui/qt/event_wait.cpp", "ui/program_windows.h", False),
    ("ui/qt/event_wait.cpp", "loader/update_sequence.h", False),
    # trelvin2-cli: the update and the platform, no toolkit, no window, no desktop program.
    ("app/cli/cli_panel.cpp", "loader/update_sequence.h", True),
    ("app/cli/cli_panel.cpp", "ui/toolkit.h", False),
    ("app/cli/cli_panel.cpp", "ui/program_windows.h", False),
    ("app/cli/cli_panel.cpp", "app/desktop_state.h", False),
]


def probe_command(entry, probe):
    """The build's command for ENTRY's file, made to check PROBE's syntax instead."""
    argv = shlex.split(entry["command"])
    out = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg == entry["file"]:
            continue
        out.append(arg)
    return out + ["-fsyntax-only", probe]


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        probe = os.path.join(folder, "probe.cpp")
        for layer_file, header, allowed in CASES:
            entry = entries.get(os.path.realpath(os.path.join(source, layer_file)))
            if entry is None:
                print(f"FAIL {layer_file}: not in compile_commands.json")
                failures += 1
                continue
            with open(probe, "w") as f:
                f.write(f'#include "{header}"\n')
            ran = subprocess.run(probe_command(entry, probe), cwd=entry["directory"],
                                 capture_output=True, text=True)
            not_found = f"{header}: No such file or directory" in ran.stderr
            if allowed and ran.returncode == 0:
                print(f"ok   {layer_file} may include {header}")
            elif not allowed and ran.returncode != 0 and not_found:
                print(f"ok   {layer_file} cannot include {header}: not found")
            else:
                failures += 1
                verdict = "should include" if allowed else "should not find"
                print(f"FAIL {layer_file} {verdict} {header} (status {ran.returncode})")
                print(ran.stderr.strip())
    print(f"{len(CASES) - failures} of {len(CASES)} cases hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
