#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer) and runs each for the given number of seconds, starting from the seeds in
# fuzz/corpus, as many at a time as the machine has processors (FUZZ_JOBS to choose).
# `fuzz/run.sh 20` is the smoke CI runs; `fuzz/run.sh 600` gives every target ten minutes.
# Names after the seconds pick targets.
# The corpus each run grows, the logs and any input that broke a target (artifacts) are
# kept under build-fuzz/. Exits 1 when a target failed.
# usage: fuzz/run.sh seconds [target...]
set -eu

# One target for the given seconds; its result line into the results directory.
run_one() {
    build=$1 root=$2 seconds=$3 target=$4 max_len=$5
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    scratch=$build/scratch/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus" "$artifacts" "$scratch" "$build/logs"
    # The targets work in scratch directories of their own under TMPDIR; every path given
    # to the fuzzer is absolute, since a target changes the current directory.
    status=0
    TMPDIR=$scratch "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" </dev/null \
        "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log")
    units=$(ls "$corpus" | wc -l)
    if [ "$status" -eq 0 ]; then
        echo "$target: ${runs:-no runs}, corpus $units inputs: nothing found" >"$build/results/$target"
    else
        {
            echo "$target: FAILED (status $status), see $log and $artifacts"
            grep -E '^(SUMMARY|property broken|==[0-9]+==ERROR)' "$log" | head -n 5 | sed 's/^/    /'
        } >"$build/results/$target"
    fi
}

# The whole script is one function, read before it runs, so that an edit of this file
# while it runs changes nothing of that run.
main() {
    if [ "${1:-}" = "--one" ]; then
        shift
        run_one "$@"
        return
    fi
    [ $# -ge 1 ] || { echo "usage: $0 seconds [target...]" >&2; exit 2; }
    seconds=$1
    shift
    root=$(cd "$(dirname "$0")/.." && pwd)
    build=$root/build-fuzz
    jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 1)}

    CXX=clang++ cmake -S "$root" -B "$build" -DZARN_FUZZ=ON -DZARN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target fuzzers -j"${FUZZ_BUILD_JOBS:-$jobs}" >/dev/null

    # The targets the build made, each with the longest input it takes ("name max_len").
    list=$build/fuzz/targets.txt
    chosen=$build/chosen.txt
    : >"$chosen"
    if [ $# -gt 0 ]; then
        for target in "$@"; do
            grep "^$target " "$list" >>"$chosen" || { echo "$0: no target $target in $list" >&2; exit 2; }
        done
    else
        cp "$list" "$chosen"
    fi
    rm -rf "$build/results"
    mkdir -p "$build/results"
    # Each line "name max_len" becomes one run of this script for that target.
    script=$root/fuzz/run.sh
    sed "s|^|--one $build $root $seconds |" "$chosen" | xargs -P "$jobs" -L 1 sh "$script"

    failed=""
    while read -r target max_len; do
        cat "$build/results/$target"
        grep -q ': FAILED' "$build/results/$target" && failed="$failed $target"
    done <"$chosen"
    [ -z "$failed" ] || { echo "failed:$failed" >&2; exit 1; }
}

main "$@"
