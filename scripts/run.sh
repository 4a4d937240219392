#!/usr/bin/env bash
# Builds the program and starts it; any arguments are passed on to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRIM_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target veltrim
exec "$root/build/release/bin/veltrim" "$@"
