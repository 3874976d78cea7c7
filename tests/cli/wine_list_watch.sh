#!/usr/bin/env bash
# trelvin2-cli.exe --list-ports --watch under Wine. COM5's name is taken away and defined again
# while the watch runs, as a driver does on Windows, and Windows' notice of a port that came or
# went is sent to the watch's hidden window (Wine sends none itself): a "- com5" line for the
# port that goes, a "+ com5" line for the port that comes, and no line for a notice that changed
# nothing. taskkill without /F (a WM_CLOSE to the window) then ends the watch with status 130, as
# Ctrl-C does.
#   wine_list_watch.sh WINE CLI_EXE SEND_PORT_NOTICE_EXE
set -euo pipefail
wine=$1 cli=$2 notice=$3
out=$(mktemp -d)
cli_pid=
# COM5 stands for Wine's fifth serial device again, whatever happens.
restore() {
  "$wine" "$notice" add COM5 '\Device\Serial4' >/dev/null 2>&1 || true
  [ -z "$cli_pid" ] || kill "$cli_pid" 2>/dev/null || true
  rm -rf "$out"
}
trap restore EXIT
fail() {
  echo "$*" >&2
  cat "$out/cli.txt" "$out/cli-err.txt" >&2 || true
  exit 1
}
# Each wait is for a line; only a hang reaches its bound of 30 s.
wait_for_line() {
  for _ in $(seq 600); do grep -q "$1" "$out/cli.txt" && return 0; sleep 0.05; done
  fail "no line matching '$1'"
}

"$wine" "$cli" --list-ports --watch >"$out/cli.txt" 2>"$out/cli-err.txt" &
cli_pid=$!
wait_for_line '^com9 '
grep -q '^com5  \\Device\\Serial4 .*frei' "$out/cli.txt" || fail "com5 is not listed as free"

"$wine" "$notice" remove COM5 || fail "COM5 was not taken away"
wait_for_line '^- com5  \\Device\\Serial4'
"$wine" "$notice" add COM5 '\Device\Serial4' || fail "COM5 was not defined again"
wait_for_line '^+ com5  \\Device\\Serial4 .*frei'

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
cat "$out/cli.txt"
