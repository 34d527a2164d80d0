# Shared by the benchmark scripts: sourced, not run.
# Sets: here (bench/), top (the repository), build (the build tree), data (scratch files),
# where (what data is, for the reports), mb (the size of the random file).
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${BUILD:-$top/build}
mb=${BENCH_MB:-200}
# The scratch files and every decoder's output go into memory-backed storage where the
# machine has it with room to spare, so that writeback and the file system's own
# bookkeeping do not blur the figures; where says which.
if [ -z "${BENCH_DATA:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((mb * 22 * 1000)) ]; then
    BENCH_DATA=/dev/shm/zarn-bench
    where="in /dev/shm (memory-backed)"
fi
data=${BENCH_DATA:-${TMPDIR:-/tmp}/zarn-bench}
where=${where:-"in $data (no memory-backed storage with room here: writeback may blur the figures)"}
mkdir -p "$data"

have() { command -v "$1" >/dev/null 2>&1; }

# skip_missing TOOL: says so and fails when a peer is not installed.
skip_missing() {
    have "$1" && return 0
    echo "  - $1 is not installed: skipped (Debian: apt-get install ${2:-$1})"
    return 1
}

# A random file of the given size in MB, made once and kept between runs.
random_file() {
    f=$data/random-$1MB.bin
    [ -f "$f" ] || head -c "$(($1 * 1000000))" /dev/urandom > "$f"
    echo "$f"
}

# measure RESULTS LABEL BYTES COMMAND
measure() { python3 "$here/measure.py" run "$@"; }
report() { python3 "$here/measure.py" report "$@"; }

build_release() {
    [ -x "$build/enzarn" ] && return 0
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$build" -j4 >/dev/null
}
