#!/usr/bin/env bash
# trelvin2-cli.exe under Wine against trelvin2-sim (a Linux program) on the pty that Wine's COM1
# is mapped to, one unit:
#   success  status 0, and the simulator's firmware starts with the chosen settings;
#   cut      the simulator pulls the cable in the programming: the port is lost (status 8), said
#            at once, not after the 30 s in which a silent loader would be called.
#   wine_one_unit.sh WINE CLI_EXE SIM COM1_LINK [success|cut]
set -euo pipefail
wine=$1 cli=$2 sim=$3 com1=$4 case=${5:-success}
out=$(mktemp -d)
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$out"' EXIT

sim_options=(--reset-now --once)
[ "$case" = cut ] && sim_options+=(--fault cut=40)
"$sim" --link "$com1" "${sim_options[@]}" >"$out/sim.txt" &
sim_pid=$!
for _ in $(seq 600); do [ -L "$com1" ] && break; sleep 0.05; done  # only a hang takes 30 s

status=0
started=$SECONDS
"$wine" "$cli" --port com1 --baud 19200 --framing 8E1 >"$out/cli.txt" 2>&1 || status=$?
took=$((SECONDS - started))
wait $sim_pid || true
cat "$out/cli.txt" "$out/sim.txt"
fail() { echo "$*" >&2; exit 1; }
if [ "$case" = cut ]; then
  [ "$status" -eq 8 ] || fail "trelvin2-cli.exe ended with status $status, not 8"
  [ "$took" -lt 20 ] || fail "the lost port took $took s to be said"
  grep -q 'link cut after byte 40' "$out/sim.txt" || fail "the simulator did not cut the line"
  grep -q 'Die Verbindung zum COM-Port ist verloren' "$out/cli.txt" || fail "no lost-port message"
  if grep -q 'Es konnte keine Verbindung zum Loader' "$out/cli.txt"; then
    fail "a lost port was blamed on the loader"
  fi
  grep -q 'Einheit 1: COM-Port verloren (Exit-Status 8)' "$out/cli.txt" || fail "no result line"
else
  [ "$status" -eq 0 ] || fail "trelvin2-cli.exe ended with status $status"
  grep -q '^firmware: 19200 baud 8E1 ' "$out/sim.txt" || fail "no firmware line"
  grep -q 'Einheit 1: erfolgreich' "$out/cli.txt" || fail "no result line"
fi
