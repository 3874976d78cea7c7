# Sourced by scripts/test, scripts/test-windows and scripts/test-drivers: one way to run a leg's
# tests, with one more try for a real-time test and for nothing else.
#
# A test labelled realtime runs the real programs against limits of 20 to 100 ms (the loader's
# acknowledgements, the read gaps, a window's event wait), two at a time on two cores and, under
# the sanitizers, at a fraction of their speed: a stall of the machine can make it miss a limit
# once. Such a test that fails is run once more, alone after the others; a fault fails both runs.
# Every other test (the virtual clock, the device model, the options, the fuzz replays) gives the
# same answer every time, so it runs once and its failure stands.
#
# run_ctest BUILD_DIR CTEST_ARGS...: returns non-zero when a test failed. Leaves in
# BUILD_DIR/Testing/Temporary
#   LastTestsFailed.log  the tests that failed for good ("number:name" a line, as ctest writes it)
#   Reruns.log           the real-time tests that passed only on their second try, a name a line
run_ctest() {
  local dir=$1
  shift
  local temp=$dir/Testing/Temporary
  local failed_log=$temp/LastTestsFailed.log
  local reruns_log=$temp/Reruns.log
  rm -f "$failed_log" "$reruns_log"
  if ctest --test-dir "$dir" "$@"; then
    return 0
  fi
  # No list: ctest itself failed (no tests found, a broken discovery); nothing to try again.
  [ -s "$failed_log" ] || return 1

  local first
  first=$(cat "$failed_log")
  local again
  again=$(ctest --test-dir "$dir" -N --rerun-failed -L realtime "$@" |
    sed -n 's/^ *Test *#[0-9]*: //p')
  [ -n "$again" ] || return 1

  echo "== once more, the real-time tests that failed: $(paste -sd' ' <<<"$again")"
  local still=""
  ctest --test-dir "$dir" --rerun-failed -L realtime "$@" || still=failed
  local failing_again=""
  if [ -n "$still" ] && [ -s "$failed_log" ]; then
    failing_again=$(cut -d: -f2- "$failed_log")
  elif [ -n "$still" ]; then
    failing_again=$again  # the second run failed without a list: none of them passed
  fi

  # What passed on its second try is a rerun; everything else of the first list failed for good.
  local name final=""
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    if grep -qxF -- "$name" <<<"$failing_again"; then continue; fi
    printf '%s\n' "$name" >>"$reruns_log"
  done <<<"$again"
  local entry
  while IFS= read -r entry; do
    name=${entry#*:}
    if [ -f "$reruns_log" ] && grep -qxF -- "$name" "$reruns_log"; then continue; fi
    final+="$entry"$'\n'
  done <<<"$first"
  if [ -z "$final" ]; then
    rm -f "$failed_log"
    return 0
  fi
  printf '%s' "$final" >"$failed_log"
  return 1
}
