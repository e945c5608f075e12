#!/bin/sh
# The game binary answers every float elementary function itself: with all symbols bound at start,
# every library (Bullet, SDL, the codecs) binds sinf, powf, ... to the program, and Bullet does.
# A sanitizer runtime's own lookup of the C library's function (behind its interceptor, which
# nothing reaches) is not a caller.   binding.sh PROGRAM WORK_DIR
set -eu
program="$1" work="$2"
names="sinf cosf sincosf tanf asinf acosf atanf atan2f expf exp2f logf log2f log10f powf cbrtf hypotf"
rm -rf "$work"
mkdir -p "$work"
LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" \
  "$program" --headless --frames 3 --data-dir "$work/data" >/dev/null 2>&1
cat "$work"/bindings.* | grep -vE "binding file [^ ]*lib(asan|ubsan|lsan)\.so" >"$work/all" || true
program_name=$(basename "$program")
status=0
for name in $names; do
  if grep -E "normal symbol \`$name'" "$work/all" | grep -vE " to [^ ]*$program_name \[[0-9]+\]:" >"$work/elsewhere-$name"; then
    echo "$name binds elsewhere than $program_name:"
    head -3 "$work/elsewhere-$name"
    status=1
  fi
done
for name in sinf cosf sincosf powf atan2f acosf asinf; do
  if ! grep -qE "libBullet[A-Za-z]*\.so[^ ]* \[[0-9]+\] to [^ ]*$program_name \[[0-9]+\]: normal symbol \`$name'" "$work/all"; then
    echo "Bullet's $name does not bind to $program_name"
    status=1
  fi
done
exit $status
