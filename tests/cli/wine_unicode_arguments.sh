#!/usr/bin/env bash
# trelvin2-cli.exe under Wine with arguments outside the ANSI code page ("Jürgen"): the program
# takes them as Unicode, shows them in UTF-8 and finds the files they name.
#   a port name      its usage error shows the name as it was given;
#   a trace path     the file is made in the folder "Jürgen" (before the missing port com99 ends
#                    the run), and a path into a missing folder is shown as it was given.
#   wine_unicode_arguments.sh WINE CLI_EXE
set -euo pipefail
wine=$1 cli=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "$*" >&2
  cat "$out/err.txt" >&2 || true
  exit 1
}
# Wine hands the program its arguments decoded from the locale's character set: UTF-8 here, as
# a Windows console hands them over in UTF-16 whatever its code page.
export LC_ALL=C.UTF-8
mkdir "$out/Jürgen"
folder="Z:${out//\//\\}\\Jürgen"  # the folder as Windows names it, through Wine's drive Z:
cli() { "$wine" "$cli" "$@" </dev/null >/dev/null 2>"$out/err.txt"; }

status=0
cli --port Jürgen --baud 19200 --framing 8E1 || status=$?
[ "$status" -ne 0 ] || fail "the port Jürgen was taken"
grep -q -- '--port Jürgen: ' "$out/err.txt" || fail "the port's name is not shown as it was given"

status=0
cli --port com99 --baud 19200 --framing 8E1 --trace "$folder\\Spur.txt" || status=$?
[ "$status" -ne 0 ] || fail "the missing port com99 was opened"
[ -f "$out/Jürgen/Spur.txt" ] || fail "no trace file in the folder Jürgen: $(ls "$out")"
if grep -q 'trace' "$out/err.txt"; then fail "the trace file was refused"; fi

status=0
cli --port com99 --baud 19200 --framing 8E1 --trace "$folder\\fehlt\\Spur.txt" || status=$?
[ "$status" -ne 0 ] || fail "a trace into a missing folder was taken"
grep -qF -- "--trace $folder\\fehlt\\Spur.txt: die Datei kann nicht angelegt werden" "$out/err.txt" ||
  fail "the trace path is not shown as it was given"
cat "$out/err.txt"
