#!/bin/sh
# Each scenario's end state must hash to the value recorded in golden-hashes.txt: a change that
# moves the simulation shows up here. After an intended change, refresh the file with
#   Tests/App/taxi/golden.sh build/bin/taxi /tmp/golden --update
# usage: golden.sh TAXI WORKDIR [--update]
set -eu
taxi="$1"
work="$2"
update="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
golden="$here/golden-hashes.txt"
rm -rf "$work" && mkdir -p "$work"
status=0
out="$work/hashes.txt"
: > "$out"
grep -v '^#' "$golden" | while read -r name expected args; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086
  got=$("$taxi" --headless $args --data-dir "$work/$name" 2>/dev/null | sed -n 's/.*"state_hash":"\([0-9a-f]*\)".*/\1/p')
  echo "$name $got $args" >> "$out"
  if [ "$got" != "$expected" ]; then
    echo "scenario $name: state hash $got, recorded $expected ($args)"
    echo fail > "$work/failed"
  else
    echo "scenario $name: $got"
  fi
done
if [ "$update" = "--update" ]; then
  { grep '^#' "$golden"; cat "$out"; } > "$golden.new" && mv "$golden.new" "$golden"
  echo "updated $golden"
  exit 0
fi
[ ! -e "$work/failed" ]
