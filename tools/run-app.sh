#!/usr/bin/env bash
# Installs what the application needs, builds Quenlo with its bundles (no tests, no benchmarks) and starts
# it. Started by a user other than root, Quenlo asks for administrator rights through polkit's password
# prompt and runs its privileged copy; as root it runs directly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh --app
build=${QUENLO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Quenlo
exec "$build/Quenlo.app/Contents/Linux/Quenlo" "$@"
