#!/usr/bin/env python3
"""Fuzzes the readers of trelvin2-chip (a Python program, so no libFuzzer target): its command
line, arguments cut at NULs from inputs of its corpus and mutations of them, and its --flash file
in every form a user may leave it. A refusal is exit status 2 and one line on standard error;
what is accepted is only what --help lists; a flash file is taken only as a regular file of 8192
bytes, byte for byte, without waiting on a FIFO or reading a huge file.

    chip_launcher_fuzz.py CASES|--seconds=S SEED CORPUS_FOLDER

Prints the cases tried; a broken invariant prints the case and ends with status 1.
"""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import pathlib
import random
import shutil
import signal
import stat
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
LAUNCHER = HERE.parent.parent / "device" / "trelvin2-chip.in"
PROGRAM_MEMORY = 8192
MAX_INPUT = 512  # bytes of a mutated command line
# A case that takes a second is one that waits: the reader must never wait.
CASE_LIMIT_S = 1


def load_launcher():
    loader = importlib.machinery.SourceFileLoader("trelvin2_chip", str(LAUNCHER))
    spec = importlib.util.spec_from_loader("trelvin2_chip", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    shutil.rmtree(module.WORK, ignore_errors=True)  # made at import, unused here
    return module


class Broken(Exception):
    pass


def require(holds, what):
    if not holds:
        raise Broken(what)


def run_refusable(call):
    """call() -> ("ok", value) or ("exit", status, stderr text)."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        try:
            return ("ok", call(), "")
        except SystemExit as end:
            return ("exit", end.code, err.getvalue())


def check_refusal(outcome, case):
    _, status, said = outcome
    require(status == 2, f"refused with status {status}, not 2: {case!r}")
    require(said.startswith("trelvin2-chip: ") and said.count("\n") == 1 and said.endswith("\n")
            and all(c.isprintable() for c in said[:-1]),
            f"the refusal is not one readable line: {case!r} -> {said!r}")


# The options --help lists (--status is the test harness's, hidden).
OPTIONS = {"--link", "--reset-now", "--reset-after", "--reset-on-key", "--no-reset",
           "--reset-at-byte", "--flash", "--erased", "--security-code", "--trace", "--edges",
           "--once", "--host-framing", "--status", "--help", "-h"}


VALUE_OPTIONS = {"--link", "--reset-after", "--reset-at-byte", "--flash", "--security-code",
                 "--trace", "--edges", "--host-framing", "--status"}


def check_command_line(chip, data):
    argv = [os.fsdecode(part) for part in data.split(b"\0")] if data else []
    outcome = run_refusable(lambda: chip.parse_arguments(argv))
    if outcome[0] == "exit":
        if outcome[1] == 0:  # --help
            require(any(a in ("--help", "-h") for a in argv), f"ended with 0 unasked: {argv!r}")
            return
        check_refusal(outcome, argv)
        return
    args = outcome[1]
    i = 0
    while i < len(argv):
        name = argv[i].split("=", 1)[0] if argv[i].startswith("--") else argv[i]
        require(name in OPTIONS, f"accepted what --help does not list: {argv!r}")
        if name in VALUE_OPTIONS and "=" not in argv[i]:
            i += 1
        i += 1
    require(0 <= args.reset_after <= 86_400_000 and args.reset_at_byte >= 0,
            f"a count out of range: {argv!r}")
    for option in ("link", "flash", "trace", "edges", "host_framing", "status"):
        require(getattr(args, option) != "", f"an empty path taken for --{option}: {argv!r}")


def check_flash_file(chip, folder, rng, data):
    path = os.path.join(folder, "flash.bin")
    for entry in os.listdir(folder):
        full = os.path.join(folder, entry)
        if os.path.isdir(full) and not os.path.islink(full):
            shutil.rmtree(full)
        else:
            os.unlink(full)
    kind = data[0] % 7 if data else 0
    content = (bytes(data) * (PROGRAM_MEMORY // max(len(data), 1) + 1))[:PROGRAM_MEMORY]
    expected = None
    if kind in (0, 1, 2):
        size = {0: PROGRAM_MEMORY, 1: rng.choice([0, 1, PROGRAM_MEMORY - 1, PROGRAM_MEMORY + 1,
                                                  rng.randrange(20000)]),
                2: 1 << 33}[kind]
        with open(path, "wb") as f:
            f.write(content[:size])
            f.truncate(size)
        if size == PROGRAM_MEMORY:
            expected = content
    elif kind == 3:
        os.mkfifo(path)
    elif kind == 4:
        os.mkdir(path)
    elif kind == 5:
        os.symlink("/dev/zero", path)
    else:
        pass  # missing
    outcome = run_refusable(lambda: chip.read_flash_file(path))
    if kind == 6:
        require(outcome == ("ok", None, ""), "a missing flash file was not called missing")
    elif expected is not None:
        require(outcome[0] == "ok" and outcome[1] == expected, "a flash file was misread")
    else:
        require(outcome[0] == "exit", f"a flash file of kind {kind} was taken")
        check_refusal(outcome, f"flash file of kind {kind}")


def mutated(corpus, rng):
    data = bytearray(rng.choice(corpus)) if corpus else bytearray()
    for _ in range(rng.randint(1, 8)):
        at = rng.randrange(len(data) + 1)
        what = rng.randrange(4)
        if what == 0 and at < len(data):
            data[at] = rng.randrange(256)
        elif what == 1 and len(data) < MAX_INPUT:
            data.insert(at, rng.choice([0, 0, 45, 61, rng.randrange(256)]))
        elif what == 2 and at < len(data):
            del data[at]
        elif corpus:
            other = rng.choice(corpus)
            if other and len(data) + len(other) <= MAX_INPUT:
                start = rng.randrange(len(other))
                data[at:at] = other[start:start + rng.randint(1, len(other) - start)]
    return bytes(data)


def check_started_with_closed_streams():
    """The launcher started with standard streams closed: it works, or it says why and fails.
    Enter cannot reset a chip whose standard input is closed: one line and status 2."""
    import subprocess

    def run(argv, closed, stderr):
        close = lambda: [os.close(fd) for fd in closed]
        return subprocess.run([sys.executable, str(LAUNCHER), *argv], preexec_fn=close,
                              stdout=subprocess.DEVNULL, stderr=stderr, timeout=30)

    result = run(["--reset-on-key"], (0,), subprocess.PIPE)
    said = result.stderr.decode(errors="replace")
    require(result.returncode == 2 and said.count("\n") == 1 and "standard input" in said,
            f"--reset-on-key with standard input closed: status {result.returncode}, {said!r}")
    result = run(["--reset-after", "x"], (1, 2), subprocess.DEVNULL)
    require(result.returncode == 2, f"a refusal with output closed: status {result.returncode}")


def on_alarm(*_):
    raise Broken("a case waited for a second")


def main():
    limit = sys.argv[1] if len(sys.argv) > 1 else "2000"
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20240611
    corpus_dir = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else HERE / "corpus" / "chip_launcher"
    corpus = [p.read_bytes() for p in sorted(corpus_dir.iterdir()) if p.is_file()]
    seconds = float(limit.split("=", 1)[1]) if limit.startswith("--seconds=") else None
    cases = None if seconds else int(limit)
    check_started_with_closed_streams()
    chip = load_launcher()
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="trelvin2-fuzz-chip-")
    signal.signal(signal.SIGALRM, on_alarm)
    started = time.monotonic()
    tried = 0
    data = b""
    try:
        inputs = list(corpus)
        while True:
            if inputs:
                data = inputs.pop()
            elif seconds is not None and time.monotonic() - started >= seconds:
                break
            elif cases is not None and tried >= cases + len(corpus):
                break
            else:
                data = mutated(corpus, rng)
            signal.alarm(CASE_LIMIT_S)
            check_command_line(chip, data)
            check_flash_file(chip, folder, rng, data)
            signal.alarm(0)
            tried += 1
    except Broken as broken:
        signal.alarm(0)
        print(f"broken invariant: {broken}\ncase: {data!r}")
        (pathlib.Path(folder).parent / "chip-launcher-crash").write_bytes(data)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    took = time.monotonic() - started
    print(f"{tried} cases in {took:.1f} s, {tried / took:.0f} cases/s (seed {seed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
