#!/usr/bin/env bash
# How often a lone trelvin2-cli of a ThreadSanitizer build misses a close signal that comes the
# moment its prompt appears: runs StatusAfterSignal (SIGINT, SIGTERM and SIGHUP, one run of the
# program each) RUNS times and counts the signals the program did not obey within 10 s.
# Usage: bench/tsan_close_signals.sh BUILD_TSAN [RUNS]   (needs the target cli_pty_tests)
set -euo pipefail
build=${1:?usage: bench/tsan_close_signals.sh BUILD_TSAN [RUNS]}
runs=${2:-30}
missed=0
for ((run = 1; run <= runs; run++)); do
  out=$(TSAN_OPTIONS=halt_on_error=1 "$build/cli_pty_tests" --gtest_filter='*StatusAfterSignal*' 2>&1 || true)
  missed=$((missed + $(grep -c '^\[  FAILED  \] Rows/StatusAfterSignal.*(' <<<"$out" || true)))
done
echo "close signals missed: $missed of $((runs * 3))"
