#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a fixed time over its
# seed corpus in fuzz/corpus/<target>/ (new inputs collect in build-fuzz/corpus/<target>/, crash
# inputs in build-fuzz/artifacts/<target>/), then reads quote_debug's scripts back in Node.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#   KIVO_FUZZ_RUNS=N runs each target for N inputs instead (no time limit).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-fuzz"
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for d in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

cmake -S "$root" -B "$out" -DKIVO_FUZZ=ON -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_WEBUI=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null || exit 1
cmake --build "$out" --target kivo_fuzz_targets -j"${KIVO_FUZZ_JOBS:-$(nproc)}" >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log"
  exit 1
}

# The targets write settings and logs under these folders only.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ -n "${KIVO_FUZZ_RUNS:-}" ]; then limit=(-runs="$KIVO_FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi

# One process per target, all at once.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  (cd "$scratch" && "$out/fuzz/$t" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "$root/fuzz/corpus/$t") \
    >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
    time=$(sed -n 's/^stat::.*//;s/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$out/$t.log")
    echo "fuzz $t: ${runs:-?} inputs in ${time:-?} s, clean"
  else
    echo "fuzz $t: FAILED (log: $out/$t.log, inputs: $out/artifacts/$t/)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z_]+: )' "$out/$t.log" | head -n 5
    failed+=("$t")
  fi
done

if printf '%s\n' "${targets[@]}" | grep -qx quote_debug; then
  if "$out/fuzz/quote_debug_dump" "$root/fuzz/corpus/quote_debug" "$out/corpus/quote_debug" |
    node "$root/fuzz/quote_debug_check.mjs"; then :; else failed+=(quote_debug_node); fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED fuzz targets: ${failed[*]}"
  exit 1
fi
