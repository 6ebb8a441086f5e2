#!/usr/bin/env bash
# Builds kolvane and runs every test: the format check, native unit and process tests (CTest),
# the page's tests (Vitest) and the end-to-end tests (the real executable under Xvfb through
# WebKitWebDriver).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${KOLVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

status=0
cmake --build "$build" --target format-check || status=1

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# One X server for every GUI test; whatever happens, it goes when we do. Xvfb picks a free
# display number itself (it also steps over the stale locks of servers that were killed).
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

(cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)") || status=1
(cd ui && npm test) || status=1
(cd tests/e2e && { [ -d node_modules ] && [ node_modules -nt package-lock.json ] || npm ci --no-audit --no-fund; } &&
  KOLVANE_BUILD_DIR="$PWD/../../$build" npm test) || status=1
exit $status
