#!/usr/bin/env bash
# trelvin2-cli.exe --list-ports, once and with --watch, under Wine, while the far end of COM1 (a
# pty of tests/cli/pty_open_watch.py) looks out for any open of its line.
# The listing opens no port: every port the system knows is "vorhanden" ("present" in JSON), and
# COM1's line is never opened and keeps its settings, through the plain listing, the JSON one and
# a watch that lists again after each device notice. A write to COM1 from cmd afterwards shows
# that the far end does see an open.
# The watch: COM5's name is taken away and defined again while it runs, as a driver does on
# Windows, and Windows' notice of a port that came or went is sent to the watch's hidden window
# (Wine sends none itself): a "- com5" line for the port that goes, a "+ com5" line for the port
# that comes, and no line for a notice that changed nothing. taskkill without /F (a WM_CLOSE to
# the window) then ends the watch with status 130, as Ctrl-C does.
#   wine_list_watch.sh WINE CLI_EXE SEND_PORT_NOTICE_EXE COM1_LINK
set -euo pipefail
wine=$1 cli=$2 notice=$3 com1=$4
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
cli_pid= far_pid=
# COM5 stands for Wine's fifth serial device again, whatever happens.
restore() {
  "$wine" "$notice" add COM5 '\Device\Serial4' >/dev/null 2>&1 || true
  [ -z "$cli_pid" ] || kill "$cli_pid" 2>/dev/null || true
  touch "$out/stop"
  [ -z "$far_pid" ] || wait "$far_pid" 2>/dev/null || true
  rm -rf "$out"
}
trap restore EXIT
fail() {
  echo "$*" >&2
  cat "$out/cli.txt" "$out/cli-err.txt" "$out/far.txt" >&2 || true
  exit 1
}
# Each wait is for a line; only a hang reaches its bound of 30 s.
wait_for_line() {  # wait_for_line PATTERN [FILE]
  for _ in $(seq 600); do grep -q -- "$1" "${2:-$out/cli.txt}" && return 0; sleep 0.05; done
  fail "no line matching '$1'"
}
far_end() {  # what the far end of COM1 has seen so far: "opened=yes|no settings=same|changed"
  touch "$out/ask"
  for _ in $(seq 600); do [ -e "$out/ask" ] || break; sleep 0.05; done
  tail -n 1 "$out/far.txt"
}

python3 "$here/pty_open_watch.py" "$com1" "$out/ask" "$out/stop" >"$out/far.txt" &
far_pid=$!
wait_for_line '^ready' "$out/far.txt"

"$wine" "$cli" --list-ports >"$out/list.txt" 2>&1 || fail "--list-ports failed: $(cat "$out/list.txt")"
"$wine" "$cli" --list-ports --json >"$out/list.json" 2>&1 || fail "--list-ports --json failed"
grep -q '^com1  \\Device\\Serial0 .*vorhanden' "$out/list.txt" ||
  fail "com1 is not listed as present: $(cat "$out/list.txt")"
grep -q '^{"port":"com1","device":"\\\\Device\\\\Serial0","state":"present","place":null,' "$out/list.json" ||
  fail "com1 is not present in the JSON listing: $(cat "$out/list.json")"
if grep -q 'frei\|belegt' "$out/list.txt"; then fail "a port was judged without being opened"; fi

"$wine" "$cli" --list-ports --watch >"$out/cli.txt" 2>"$out/cli-err.txt" &
cli_pid=$!
wait_for_line '^com9 '
grep -q '^com5  \\Device\\Serial4 .*vorhanden' "$out/cli.txt" || fail "com5 is not listed as present"

"$wine" "$notice" remove COM5 || fail "COM5 was not taken away"
wait_for_line '^- com5  \\Device\\Serial4'
"$wine" "$notice" add COM5 '\Device\Serial4' || fail "COM5 was not defined again"
wait_for_line '^+ com5  \\Device\\Serial4 .*vorhanden'

# A notice that changed nothing: no line. The close that follows is handled after it, since
# the window takes its messages in turn.
lines=$(wc -l <"$out/cli.txt")
"$wine" "$notice" notice || fail "no notice sent"
"$wine" taskkill /im trelvin2-cli.exe >/dev/null 2>&1 || fail "taskkill found no window to close"
status=0
wait "$cli_pid" || status=$?
cli_pid=
[ "$status" -eq 130 ] || fail "the watch ended with status $status, not 130"
[ "$(wc -l <"$out/cli.txt")" -eq "$lines" ] || fail "a notice without a change printed a line"
[ ! -s "$out/cli-err.txt" ] || fail "the watch wrote to standard error"

seen=$(far_end)
[ "$seen" = "opened=no settings=same" ] || fail "the listing reached COM1's line: $seen"
# The far end does see an open through Wine's COM1: otherwise the check above proves nothing.
"$wine" cmd /c 'echo x>com1' </dev/null >/dev/null 2>&1 || true
seen=$(far_end)
[ "${seen%% *}" = "opened=yes" ] || fail "the far end of COM1 sees no open at all: $seen"
cat "$out/list.txt" "$out/cli.txt"
