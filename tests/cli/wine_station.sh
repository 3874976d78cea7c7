#!/usr/bin/env bash
# trelvin2-cli.exe under Wine on three COM ports at once, each mapped to a trelvin2-sim of its
# own (COM1, COM10 and COM11 are links in one folder; scripts/test-windows maps them):
#   three  all three units succeed: status 0, each simulator's firmware starts with the settings;
#   mixed  COM1 succeeds, COM10 refuses the second block, COM11's cable is cut in the programming
#          and COM99 has nothing behind it: each is reported as a lone port would be (the lost
#          port once, in place of the step's failure), and the
#          status is COM10's 7, the first port named with a failure. (Not COM12 for the missing
#          port: Wine gives the machine's own console, /dev/ttyS0, the first number after the
#          mapped ones.)
#   wine_station.sh WINE CLI_EXE SIM COM_DIR [three|mixed]
set -euo pipefail
wine=$1 cli=$2 sim=$3 com_dir=$4 case=${5:-three}
out=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT

declare -A faults=([com1]="" [com10]="" [com11]="")
if [ "$case" = mixed ]; then
  faults[com10]="reply:W#2=W?"
  faults[com11]="cut=40"
fi
ports_run=(com1 com10 com11)
for port in "${ports_run[@]}"; do
  options=(--reset-now)
  if [ -n "${faults[$port]}" ]; then
    options+=(--fault "${faults[$port]}")
  else
    options+=(--once)
  fi
  "$sim" --link "$com_dir/$port" "${options[@]}" >"$out/$port.txt" &
  pids+=($!)
done
# Each wait below is for an event (a link, a line, an exit); only a hang reaches its bound.
for port in com1 com10 com11; do
  for _ in $(seq 600); do [ -L "$com_dir/$port" ] && break; sleep 0.05; done
done

ports=com1,com10,com11
[ "$case" = mixed ] && ports+=,com99
status=0
"$wine" "$cli" --port "$ports" --baud 19200 --framing 8E1 >"$out/cli.txt" 2>"$out/err.txt" ||
  status=$?
# The simulators print their firmware line once the firmware has started, a moment after the
# tool's last byte: waited for (or the simulator's end), not assumed after a pause. Those with a
# fault serve on until they are ended.
for i in "${!ports_run[@]}"; do
  [ -n "${faults[${ports_run[$i]}]}" ] && continue
  for _ in $(seq 600); do
    grep -q '^firmware: ' "$out/${ports_run[$i]}.txt" && break
    kill -0 "${pids[$i]}" 2>/dev/null || break
    sleep 0.05
  done
done
kill "${pids[@]}" 2>/dev/null || true
wait 2>/dev/null || true
cat "$out/cli.txt" "$out/err.txt"
for port in com1 com10 com11; do echo "== $port"; cat "$out/$port.txt"; done
fail() { echo "$*" >&2; exit 1; }
has() { tr -d '\r' <"$out/$1" | grep -qF -- "$2" || fail "$1 lacks: $2"; }
lacks() { ! tr -d '\r' <"$out/$1" | grep -qF -- "$2" || fail "$1 has: $2"; }
if [ "$case" = three ]; then
  [ "$status" -eq 0 ] || fail "trelvin2-cli.exe ended with status $status, not 0"
  for port in com1 com10 com11; do
    grep -q '^firmware: 19200 baud 8E1 ' "$out/$port.txt" || fail "$port: no firmware line"
    has cli.txt "$port: Einheit 1: erfolgreich (19200 Baud 8E1, "
    has cli.txt "$port: Einheiten: 1, davon fehlgeschlagen: 0"
  done
else
  [ "$status" -eq 7 ] || fail "trelvin2-cli.exe ended with status $status, not 7"
  grep -q '^firmware: 19200 baud 8E1 ' "$out/com1.txt" || fail "com1: no firmware line"
  has cli.txt "com1: Einheiten: 1, davon fehlgeschlagen: 0"
  has cli.txt "com10: Fehler beim Update der Schnittstelle"
  has cli.txt "com10: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit)"
  has cli.txt "com11: Die Verbindung zum COM-Port ist verloren"
  # Told once, in place of the failing step's own message.
  lacks cli.txt "com11: Fehler beim"
  has cli.txt "com11: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit)"
  has cli.txt "com99: COM-Port konnte nicht geöffnet werden: com99"
  has cli.txt "com99: COM-Port konnte nicht geöffnet werden (Exit-Status 3)"
  has err.txt "trelvin2-cli: Exit-Status 7 von com10, dem ersten genannten Port mit einem Fehler"
fi
