#!/bin/sh
# The game binary as a designer uses it: the same seed and bot give the same summary and other
# seeds differ; a recorded batch of runs (a retry through the result panel included) replays to
# the identical summary lines; a recording made by another version is refused with exit code 2;
# --summary FILE holds one line per run; --set values are recorded and replayed, and the files' own
# values set again play the same run.
# usage: product.sh TAXI WORKDIR
set -eu
taxi="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
# Everything but the wall-clock measures.
steady() { sed -E 's/"(wall_seconds|frame_ms_[a-z0-9_]+|slowest_frame[a-z_]*|build_frame_ms)":[0-9.e+-]*,//g; s/,"resources":\{[^}]*\}//'; }
fail() { echo "FAIL: $*"; exit 1; }

"$taxi" --headless --bot careful --seed 3 --seconds 60 --data-dir "$work/a" 2>/dev/null | steady > "$work/a.json"
"$taxi" --headless --bot careful --seed 3 --seconds 60 --data-dir "$work/b" 2>/dev/null | steady > "$work/b.json"
"$taxi" --headless --bot careful --seed 4 --seconds 60 --data-dir "$work/c" 2>/dev/null | steady > "$work/c.json"
grep -q '"bot":"careful"' "$work/a.json" || fail "no bot in the summary"
cmp -s "$work/a.json" "$work/b.json" || fail "seed 3 twice gave two summaries"
cmp -s "$work/a.json" "$work/c.json" && fail "seeds 3 and 4 gave the same summary"

# Two reckless runs (the first ends at its result and the bot taps retry), recorded and replayed.
"$taxi" --headless --bot reckless --runs 2 --seed 5 --summary "$work/rec.jsonl" --record "$work/touches.txt" \
  --data-dir "$work/d" 2>/dev/null
"$taxi" --headless --replay "$work/touches.txt" --summary - --data-dir "$work/e" 2>/dev/null > "$work/rep.jsonl"
[ "$(wc -l < "$work/rec.jsonl")" -eq 2 ] || fail "two runs, $(wc -l < "$work/rec.jsonl") summary lines"
grep -q '"run":2,"runs":2' "$work/rec.jsonl" || fail "no second run"
steady < "$work/rec.jsonl" > "$work/rec.steady"
steady < "$work/rep.jsonl" > "$work/rep.steady"
cmp -s "$work/rec.steady" "$work/rep.steady" || { diff "$work/rec.steady" "$work/rep.steady"; fail "the replay differs"; }
grep -q '^meta version ' "$work/touches.txt" || fail "the recording names no version"
grep -q '^meta seed 5$' "$work/touches.txt" || fail "the recording names no seed"

# A run with changed settings records them and replays with them (the files are not touched).
"$taxi" --headless --bot reckless --seed 6 --seconds 40 --set PlayerSettings.maxSpeed=45 --summary "$work/set.jsonl" \
  --record "$work/set-touches.txt" --data-dir "$work/s1" 2>/dev/null
grep -q '^meta set PlayerSettings.maxSpeed=45$' "$work/set-touches.txt" || fail "the recording names no --set"
"$taxi" --headless --replay "$work/set-touches.txt" --summary - --data-dir "$work/s2" 2>/dev/null | steady > "$work/set-rep.steady"
steady < "$work/set.jsonl" > "$work/set-rec.steady"
cmp -s "$work/set-rec.steady" "$work/set-rep.steady" || { diff "$work/set-rec.steady" "$work/set-rep.steady"; fail "the replay with --set differs"; }
"$taxi" --headless --bot reckless --seed 6 --seconds 40 --data-dir "$work/s3" 2>/dev/null | steady > "$work/unset.steady"
cmp -s "$work/set-rec.steady" "$work/unset.steady" && fail "--set PlayerSettings.maxSpeed=45 changed nothing"
# The file's own values, set again, play exactly the run without them.
here="$(cd "$(dirname "$0")" && pwd)"
shipped=$(sed -n 's/^ *"maxSpeed": *\([0-9.]*\).*/\1/p' "$here/../../../Assets/DataAsset/Game/PlayerSettings.json")
first=$(grep -m1 '"obstacleSpeed"' "$here/../../../Assets/DataAsset/Game/StageLevelMaster.json" | sed 's/[^0-9.]//g')
[ -n "$shipped" ] && [ -n "$first" ] || fail "no maxSpeed or obstacleSpeed in the settings assets"
"$taxi" --headless --bot reckless --seed 6 --seconds 40 --set "PlayerSettings.maxSpeed=$shipped" \
  --set "StageLevelMaster.param[0].obstacleSpeed=$first" --data-dir "$work/s5" 2>/dev/null | steady > "$work/same.steady"
cmp -s "$work/same.steady" "$work/unset.steady" || { diff "$work/same.steady" "$work/unset.steady"; fail "setting the file's own values changed the run"; }
set +e
"$taxi" --headless --replay "$work/set-touches.txt" --set PlayerSettings.maxSpeed=20 --data-dir "$work/s4" > /dev/null 2> "$work/set.err"
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "--set with --replay exited with $rc"

# Another version's recording: said so, exit code 2, no summary.
sed 's/^meta version .*/meta version 0.0.1-other/' "$work/touches.txt" > "$work/other.txt"
set +e
"$taxi" --headless --replay "$work/other.txt" --data-dir "$work/f" > "$work/other.out" 2> "$work/other.err"
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "another version's replay exited with $rc"
grep -q "recorded by version 0.0.1-other" "$work/other.err" || fail "no word on the version: $(cat "$work/other.err")"
[ ! -s "$work/other.out" ] || fail "another version's replay still ran"

# A damaged recording: said so, exit code 2.
{ head -n 9 "$work/touches.txt"; echo "12 0 375 667 Q"; } > "$work/damaged.txt"
set +e
"$taxi" --headless --replay "$work/damaged.txt" --data-dir "$work/g" > "$work/damaged.out" 2> "$work/damaged.err"
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "a damaged replay exited with $rc"
grep -q "cannot replay" "$work/damaged.err" || fail "no word on the damaged replay: $(cat "$work/damaged.err")"
echo "ok"
