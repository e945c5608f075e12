#!/bin/sh
# A run is a pure function of its seed and its input: the same seed gives the same state hash,
# and replaying a run's recorded touches without the bot gives it again.
# usage: determinism.sh TAXI WORKDIR
set -eu
taxi="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
hash() { sed -n 's/.*"state_hash":"\([0-9a-f]*\)".*/\1/p'; }
a=$("$taxi" --headless --bot --seconds 40 --seed 5 --data-dir "$work/a" --record "$work/touches.txt" | hash)
b=$("$taxi" --headless --bot --seconds 40 --seed 5 --data-dir "$work/b" | hash)
c=$("$taxi" --headless --seconds 40 --seed 5 --data-dir "$work/c" --replay "$work/touches.txt" | hash)
echo "seed 5: $a, again: $b, replayed: $c"
[ -n "$a" ] && [ "$a" = "$b" ] && [ "$a" = "$c" ]
grep -q " B$" "$work/touches.txt"   # the bot really tapped, so the replay had something to do
