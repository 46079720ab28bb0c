#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer with AddressSanitizer and UBSan.
#   ./fuzz.sh TARGET SECONDS [libFuzzer options...]
#   ./fuzz.sh --list
# Installs clang and its libFuzzer runtime when missing, builds into
# build-fuzz/, and fuzzes from the seed corpus fuzz/corpus/TARGET/ with a time
# and a memory limit per input. New inputs go to build-fuzz/corpus/TARGET/,
# crashes, hangs and memory blow-ups to build-fuzz/artifacts/TARGET/; an
# input worth keeping (every one that ever failed) is copied into the seed
# corpus, where the test test_fuzz replays it in every ./test.sh. A target's
# dictionary fuzz/TARGET.dict, when there is one, is used.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

targets=$(sed -n 's/^ *"\([a-z_0-9]*\) *|.*/\1/p' fuzz/FuzzTargets.cmake)
if [ "${1:-}" = "--list" ]; then
  echo "$targets"
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: ./fuzz.sh TARGET SECONDS [libFuzzer options...]  (targets: $(echo $targets))" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if ! grep -qx "$target" <<<"$targets"; then
  echo "fuzz.sh: no target \"$target\" (targets: $(echo $targets))" >&2
  exit 2
fi

FRX_PACKAGES+=(clang libclang-rt-14-dev)
frx_install_packages

dir=build-fuzz
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFRX_FUZZ=ON -DFRX_ASAN=ON -DFRX_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "fuzz_$target"

mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target" "fuzz/corpus/$target"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# A target's dictionary (fuzz/<target>.dict: its keywords, tags and names)
# lets the mutations reach past the first syntax check.
dict=()
[ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
# Per input: 10 s and 2 GB at most; one process, one core.
exec "$dir/fuzz/fuzz_$target" "${dict[@]}" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/$target/" \
  "$@" "$dir/corpus/$target" "fuzz/corpus/$target"
