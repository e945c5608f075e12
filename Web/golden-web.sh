#!/bin/sh
# The golden-hash scenarios through the web build's headless runner under node: the same
# scenarios, arguments and recorded hashes as the desktop's (Tests/App/taxi/golden.sh).
# usage: Web/golden-web.sh [BUILD_WEB_DIR] [WORKDIR]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-web}"
work="${2:-$(mktemp -d)}"
runner="$build/taxi-headless.js"
[ -f "$runner" ] || { echo "golden-web: no $runner; run Tools/build-web first" >&2; exit 1; }
mkdir -p "$work"
cat > "$work/taxi-node" <<WRAP
#!/bin/sh
exec node --no-experimental-fetch "$runner" "\$@"
WRAP
chmod +x "$work/taxi-node"
exec "$root/Tests/App/taxi/golden.sh" "$work/taxi-node" "$work/runs"
