#!/usr/bin/env python3
"""The manual pages, the shell completion and the fuzz dictionaries say what the programs'
--help says (and --help what the option tables say: tests/cli/cli_options_test.cpp,
tests/sim/sim_options_test.cpp).

For trelvin2-cli and trelvin2-sim, the options of the English and the German page are those of
--help; the CLI's exit statuses and the simulator's faults and fault kinds too. The desktop
tool takes no options, so neither of its pages names one. The bash completion offers exactly
--help's options, its rates and framings, com1 to com9 for --port and completes after '=';
the zsh completion names the same options and rates. The fuzz dictionaries of the two command
lines hold exactly their options.

Usage: pages_match_help.py CLI SIM MAN_DIR COMPLETION_DIR FUZZ_DICT_DIR
"""
import re
import subprocess
import sys

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  has  {sorted(got)}\n  want {sorted(want)}")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def help_options(text):
    """'--name' at the start of an option line of --help (two spaces in)."""
    return {m.group(1) for m in re.finditer(r"^  (--[a-z][a-z-]*)", text, re.M)}


def between(text, start, end):
    """The lines after the first that starts with start, up to the next that starts with end."""
    lines = text.splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith(start))
    rest = lines[first + 1:]
    last = next((i for i, line in enumerate(rest) if line.startswith(end)), len(rest))
    return rest[:last]


def page_sections(path):
    """The page's sections by their .SH names, each a list of its lines."""
    sections = {}
    name = None
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.startswith(".SH "):
                name = line[4:].strip().strip('"')
                sections[name] = []
            elif name:
                sections[name].append(line)
    return sections


def tagged_items(lines, nested):
    """The first word of each .TP item's tag; nested: those inside .RS/.RE, else the others."""
    items = set()
    depth = 0
    for i, line in enumerate(lines):
        if line.startswith(".RS"):
            depth += 1
        elif line.startswith(".RE"):
            depth -= 1
        elif line.startswith(".TP") and (depth > 0) == nested and i + 1 < len(lines):
            tag = lines[i + 1]
            if tag.startswith(".IB"):
                continue  # the generic KIND:KEY form, not a name
            word = re.sub(r"^\.[A-Z]+\s+", "", tag).split()[0].replace("\\-", "-")
            items.add(re.split(r"[=:]", word)[0])
    return items


def page_options(path, section):
    return tagged_items(page_sections(path).get(section, []), nested=False)


cli, sim, man, completion, fuzz_dicts = sys.argv[1:6]
pages = {"en": (man, "OPTIONS", "EXIT STATUS", "FAULTS"),
         "de": (f"{man}/de", "OPTIONEN", "EXIT-STATUS", "FEHLER")}

# trelvin2-cli: options and exit statuses.
cli_help = run(cli, "--help")
cli_options = help_options(cli_help)
# A status's text may go on in the lines below it, which start with no number.
cli_statuses = {line.split()[0] for line in between(cli_help, "Exit-Status:", "Bei ")
                if line.strip() and line.split()[0].isdigit()}
for lang, (folder, options, statuses, _) in pages.items():
    page = f"{folder}/trelvin2-cli.1"
    check(f"{page}: options", page_options(page, options), cli_options)
    check(f"{page}: exit statuses", page_options(page, statuses), cli_statuses)

# trelvin2-sim: options, faults and the kinds of a reply fault.
sim_help = run(sim, "--help")
sim_options = help_options(sim_help)
fault_lines = between(sim_help, "Faults", "KEY:")
sim_faults = {re.split(r"[=:\s]", line.strip())[0] for line in fault_lines
              if not line.strip().startswith("KIND")}
sim_kinds = {re.split(r"[=\s]", line.strip())[0] for line in between(sim_help, "(the refusal", "TEXT ")}
for lang, (folder, options, _, faults) in pages.items():
    page = f"{folder}/trelvin2-sim.1"
    check(f"{page}: options", page_options(page, options), sim_options)
    sections = page_sections(page)
    check(f"{page}: faults", tagged_items(sections.get(faults, []), nested=False), sim_faults)
    check(f"{page}: fault kinds", tagged_items(sections.get(faults, []), nested=True), sim_kinds)

# trelvin2-rs232 takes no options.
for lang, (folder, options, _, _) in pages.items():
    page = f"{folder}/trelvin2-rs232.1"
    with open(page, encoding="utf-8") as text:
        named = set(re.findall(r"\\-\\-[a-z][a-z\\-]*", text.read()))
    check(f"{page}: options", named, set())

# The bash completion, run as bash runs it for the words typed so far.
def complete(*words):
    script = (f'source "{completion}/trelvin2-cli"\n'
              'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _trelvin2_cli\n'
              'printf "%s\\n" "${COMPREPLY[@]}"\n')
    out = run("bash", "-c", script, "bash", "trelvin2-cli", *words)
    return {line for line in out.splitlines() if line}


rate_line = next(line for line in cli_help.splitlines() if line.startswith("  --baud"))
rate_text = rate_line + " " + cli_help.splitlines()[cli_help.splitlines().index(rate_line) + 1]
rates = set(re.findall(r"\b(\d{3,6})\b", rate_text.split("(Vorgabe")[0]))
framings = set(re.findall(r"\b8[NEO]1\b", next(line for line in cli_help.splitlines()
                                               if line.startswith("  --framing"))))
coms = {f"com{n}" for n in range(1, 10)}
check("bash: options", complete("--"), cli_options)
check("bash: options after others", complete("--port", "com1", "--j"), {"--json"})
check("bash: rates", complete("--baud", ""), rates)
check("bash: rates after '='", complete("--baud", "=", "96"), {"9600"})
check("bash: framings", complete("--framing", ""), framings)
check("bash: framings after '='", complete("--framing", "=", ""), framings)
check("bash: ports by name", complete("--port", "c"), coms)
check("bash: ports in a list", complete("--port", "com1,com"), {f"com1,{c}" for c in coms})
ports = complete("--port", "")
check("bash: ports", {p for p in ports if not p.startswith("/dev/")}, coms)
if any(not p.startswith("/dev/") and p not in coms for p in ports):
    failures.append(f"bash: --port offers more than names and devices: {sorted(ports)}")

# The zsh completion names the same options and rates.
with open(f"{completion}/_trelvin2-cli", encoding="utf-8") as text:
    zsh = text.read()
check("zsh: options", set(re.findall(r"'(--[a-z-]+)[=\[]", zsh)), cli_options)
check("zsh: rates", set(re.search(r":rate:\(([^)]*)\)", zsh).group(1).split()), rates)
check("zsh: framings", set(re.search(r":framing:\(([^)]*)\)", zsh).group(1).split()), framings)

# The fuzz dictionaries: the words libFuzzer splices into command lines.
def dict_options(name):
    with open(f"{fuzz_dicts}/{name}.dict", encoding="utf-8") as text:
        words = re.findall(r'^"([^"]*)"', text.read(), re.M)
    return {w for w in words if w.startswith("--")}


check("fuzz dictionary cli_options: options", dict_options("cli_options"), cli_options)
check("fuzz dictionary sim_options: options", dict_options("sim_options"), sim_options)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
