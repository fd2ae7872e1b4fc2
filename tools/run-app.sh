#!/usr/bin/env bash
# Sets up the machine, builds Quenlo and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
build=${QUENLO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
app="$build/Quenlo.app/Contents/Linux/Quenlo"
if [ -x "$app" ]; then
    exec "$app" "$@"
fi
echo "Built $build/Quenlo.app. The desktop application is not part of this build yet; what there is:"
find "$build/Quenlo.app" -type f | sort | sed 's|^|  |'
