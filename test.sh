#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   ./test.sh           normal build in build/
#   ./test.sh --asan    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

dir=build
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
for a in "$@"; do
  case "$a" in
    --asan) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DFRX_ASAN=ON -DFRX_BENCH=OFF) ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done

frx_install_packages
frx_build "$dir" "${args[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 900
