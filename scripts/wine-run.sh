#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest: wine-run.sh WINE PROGRAM [ARGS...]
# Now and then Wine fails to start a program at all: it ends at once, with a
# failing status, having printed nothing. Such a run is tried once more, and said
# so on stderr and in the file WINE_RUN_LOG names, if it names one; a program that
# printed anything keeps its status, so a test that ran and failed is never run
# again.
set -uo pipefail

wine=$1
shift
out=$(mktemp) && err=$(mktemp) || exit 70
trap 'rm -f "$out" "$err"' EXIT

for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [[ $status -eq 0 || -s $out || -s $err || $attempt -eq 2 ]]; then
    break
  fi
  note="wine-run: Wine ended with status $status before $1 printed anything; trying once more"
  echo "$note" >&2
  [[ -n ${WINE_RUN_LOG:-} ]] && echo "$note (${*:2})" >>"$WINE_RUN_LOG"
done
cat "$out"
cat "$err" >&2
exit "$status"
