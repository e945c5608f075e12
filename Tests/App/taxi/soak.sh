#!/bin/sh
# A batch of bot runs must not grow: after the first run, the live objects, the live subscriptions
# and the resident memory of every later run stay within a bound of the first run's. CTest runs a
# short batch; `soak.sh build/bin/taxi DIR 150` plays about two hours of game time.
# usage: soak.sh TAXI WORKDIR [RUNS]
set -eu
taxi="$1"
work="$2"
runs="${3:-10}"
rm -rf "$work" && mkdir -p "$work"
"$taxi" --headless --bot reckless --seed 3 --runs "$runs" --summary "$work/summary.jsonl" --data-dir "$work/data" \
  >/dev/null 2>"$work/stderr.txt"
count() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" "$work/summary.jsonl"; }
lines=$(wc -l < "$work/summary.jsonl")
if [ "$lines" -ne "$runs" ]; then
  echo "soak: $lines runs reported, $runs asked for"
  exit 1
fi
status=0
check() {  # name, allowed growth over the first run
  first=$(count "$1" | head -n 1)
  worst=$(count "$1" | sort -n | tail -n 1)
  echo "soak: $1 first run $first, largest $worst (bound +$2)"
  if [ "$worst" -gt $((first + $2)) ]; then
    echo "soak: $1 grew past its bound"
    status=1
  fi
}
check live_objects 600
check live_subscriptions 200
if [ -n "${TAXI_SOAK_SKIP_RSS:-}" ]; then
  echo "soak: resident memory not checked (a sanitizer build keeps freed memory in quarantine)"
else
  check rss_kib 16384
fi
exit $status
