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

# One X server for every GUI test; whatever happens, it goes when we do.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

(cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)") || status=1
(cd ui && npm test) || status=1
(cd tests/e2e && { [ -d node_modules ] && [ node_modules -nt package-lock.json ] || npm ci --no-audit --no-fund; } &&
  KOLVANE_BUILD_DIR="$PWD/../../$build" npm test) || status=1
exit $status
