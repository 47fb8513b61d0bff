#!/usr/bin/env bash
# Builds a release build in build-bench/ and runs the saving benchmark.
# Arguments go to bench_save (a folder to write in; default: a temporary one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup"
tabulo_install "${tabulo_build_packages[@]}" qt6-qpa-plugins

build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_save
QT_QPA_PLATFORM=offscreen "$build/bench/bench_save" "$@"
