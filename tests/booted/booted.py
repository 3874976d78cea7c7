#!/usr/bin/env python3
"""The booted Debian 12's tests (README.md).

    booted.py BUILD IMAGE [CASE...]
                               starts the host's simulators, boots ONE guest from IMAGE and runs
                               every case_*.py in it (or only the cases named), one after another;
                               exit status 0 or 1
    booted.py --prepare ROOT   readies a root for the image: the command console, and each
                               case's prepare(root) (called by scripts/test-package)
    booted.py --packages       the Debian packages the cases need in the image (each case's
                               PACKAGES), installed by scripts/test-package with apt

A case is a module case_NAME.py here with check(guest, host) and, where it needs files or units
in the image, prepare(root). check() fails by raising (AssertionError, GuestError); what it
prints is shown where it fails, and its lines that begin with "figure: " where it passes too. Cases run one after another in the same guest, each leaving it as
it found it; a case whose unit starts at boot and holds ports sets ORDER below 50, so that it runs
before the others, and stops its unit when it is done. host.ttyS1 and host.adapters[n] are the simulators on the host
(tests/drivers/drivers.py's HostDevice: .pty, .lines, .wait_for()); host.build is the build.
"""
import contextlib
import glob
import importlib
import io
import os
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "drivers"))
import booted_guest  # noqa: E402


def cases():
    """The cases in the order they run: by ORDER (50 where a case names none), then by name."""
    names = [os.path.basename(path)[:-3] for path in glob.glob(os.path.join(HERE, "case_*.py"))]
    found = [(name[len("case_"):], importlib.import_module(name)) for name in names]
    return sorted(found, key=lambda item: (getattr(item[1], "ORDER", 50), item[0]))


def prepare(root):
    booted_guest.install_console(root)
    for name, case in cases():
        if hasattr(case, "prepare"):
            case.prepare(root)
            print(f"prepared: {name}")


class Host:
    """The simulators on the host, alive for the whole boot (a guest port whose pty peer ends is
    pulled). Each serves up to 1000 units, the operator's reset coming 2 s after the tool's first
    byte to the unit (trelvin2-sim's default), so that any case can run whole updates unattended."""

    def __init__(self, build):
        from drivers import HostDevice  # noqa: E402  (its module reads BUILD from argv)
        self.build = build
        simulator = os.path.join(build, "trelvin2-sim")
        self.devices = []
        try:
            self.ttyS1 = self._start(HostDevice, [simulator, "--devices", "1000"])
            self.adapters = [self._start(HostDevice, [simulator, "--devices", "1000"])
                             for _ in range(2)]
        except BaseException:
            self.stop()
            raise

    def _start(self, kind, command):
        device = kind(command)
        self.devices.append(device)
        if device.pty is None:
            raise RuntimeError(f"{command[0]} printed no pty")
        return device

    def stop(self):
        for device in self.devices:
            device.stop()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--prepare":
        prepare(sys.argv[2])
        return 0
    if len(sys.argv) == 2 and sys.argv[1] == "--packages":
        print(" ".join(sorted({name for _, case in cases() for name in getattr(case, "PACKAGES", ())})))
        return 0
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, image = map(os.path.abspath, sys.argv[1:3])
    chosen = sys.argv[3:]
    unknown = set(chosen) - {name for name, _ in cases()}
    if unknown:
        print(f"booted.py: no such case: {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    reasons = booted_guest.missing()
    if reasons:
        print("SKIPPED: the booted guest cannot run here: " + "; ".join(reasons) +
              " (scripts/setup-drivers installs the packages)")
        return 0
    failures = []
    host = Host(build)
    try:
        started = time.monotonic()
        with booted_guest.BootedGuest(image, build, ttyS1=host.ttyS1.pty,
                                      adapters=[a.pty for a in host.adapters]) as guest:
            print(f"booted: systemd says '{guest.state}' {guest.boot_s:.1f} s after QEMU's start")
            if guest.state != "running":
                print(guest.check("systemctl --failed --no-legend"))
            for name, case in cases():
                if chosen and name not in chosen:
                    continue
                output = io.StringIO()
                case_started = time.monotonic()
                try:
                    with contextlib.redirect_stdout(output):
                        case.check(guest, host)
                    print(f"ok: {name} ({time.monotonic() - case_started:.1f} s)")
                    # A case's figures are worth a look when it passes too.
                    for line in output.getvalue().splitlines():
                        if line.startswith("figure: "):
                            print("  " + line)
                except Exception:  # every case runs, whatever the one before it did
                    failures.append(name)
                    print(f"FAIL: {name} ({time.monotonic() - case_started:.1f} s)\n"
                          f"{output.getvalue()}{traceback.format_exc()}")
                    print("its console's last lines:\n" + "\n".join(guest.console[-30:]))
        print(f"the guest's whole run: {time.monotonic() - started:.1f} s")
    except booted_guest.GuestError:
        failures.append("boot")
        print(f"FAIL: the guest\n{traceback.format_exc()}")
    finally:
        host.stop()
    print(f"{len(failures)} failures" + (": " + ", ".join(failures) if failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
