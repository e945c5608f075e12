#!/bin/sh
# The game binary answers every float elementary function itself: with all symbols bound at start,
# no library (Bullet, SDL, the codecs) binds sinf, powf, ... to libm, and Bullet's bind to the
# program.   binding.sh PROGRAM WORK_DIR
set -eu
program="$1" work="$2"
names="sinf cosf sincosf tanf asinf acosf atanf atan2f expf exp2f logf log2f log10f powf cbrtf hypotf"
rm -rf "$work"
mkdir -p "$work"
LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" \
  "$program" --headless --frames 3 --data-dir "$work/data" >/dev/null 2>&1
cat "$work"/bindings.* >"$work/all"
status=0
for name in $names; do
  if grep -E "to [^ ]*libm\.so[^ ]* \[[0-9]+\]: normal symbol \`$name'" "$work/all" >"$work/libm-$name"; then
    echo "$name binds to libm:"
    head -3 "$work/libm-$name"
    status=1
  fi
done
for name in sinf cosf sincosf powf atan2f acosf asinf; do
  if ! grep -qE "libBullet[A-Za-z]*\.so[^ ]* \[[0-9]+\] to [^ ]*$(basename "$program") \[[0-9]+\]: normal symbol \`$name'" "$work/all"; then
    echo "Bullet's $name does not bind to $(basename "$program")"
    status=1
  fi
done
exit $status
