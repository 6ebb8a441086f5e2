#!/usr/bin/env bash
# Builds a Release editor and the bench programs in build-bench, then runs every benchmark under
# an X server of its own and prints `name: ours X, baseline Y, ratio R` for each.
#   bash bench/run.sh [name ...]    names: assets start-up idle-memory open-memory bridge large-read open
#                                   typing tab-cycles
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
mkdir -p "$build"
log="$build/bench-build.log"
# The compiler's chatter goes to the log; it is shown only when the build fails.
if ! { cmake -S bench -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOL_BUILD_TESTS=OFF &&
       cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the bench build failed; the whole output is in $log" >&2
  exit 1
fi

(cd bench && { [ -d node_modules ] && [ node_modules -nt package-lock.json ] || npm ci --no-audit --no-fund >/dev/null; })

display=""
for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

# Everything started below goes when we do: the X server, and the driver's process group
# (hyperfine, WebKitWebDriver, the editors and their web processes).
set -m
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
driver_pid=""
cleanup() {
  [ -n "$driver_pid" ] && kill -KILL -- "-$driver_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

node bench/run.mjs "$build" "$@" &
driver_pid=$!
wait "$driver_pid"
