#!/bin/sh
# dezarnx -m -l on a mailbox of client-shaped mails (bench/client_mails.py: BENCH_MAILS,
# 10,000 by default, about 120 MB with some 14,000 files, from BENCH_SEED) against the
# peers that write every file of a mailbox: postal-mime (through bench/postal_mime_files.mjs,
# installed with npm into a scratch directory, POSTAL_MIME_DIR), ripmime (on the same mails
# one .eml a file, the form it reads) and uudeview -i; and dezarnx -m -l -n, the same run
# writing nothing. Each writes into a fresh directory of its own, whose emptying is timed
# with it; each time is the median of BENCH_RUNS rounds in which every command runs once.
# Then each output is counted: the files written, and how many of the files the mails
# hold are among them (by content), so a reader that writes fewer shows.
set -eu
. "$(dirname "$0")/lib.sh"
build_release
count=${BENCH_MAILS:-10000}
seed=${BENCH_SEED:-24}
mails=$data/mailbox-$seed-$count
out=$data/mailbox-out
mkdir -p "$out"

# The mails, made once a seed and count, and again when the generator changed; made aside,
# so that a run stopped halfway leaves none that look whole.
if [ ! -f "$mails/files.tsv" ] || [ "$here/client_mails.py" -nt "$mails/files.tsv" ]; then
    rm -rf "$mails" "$mails.new" && mkdir -p "$mails.new"
    echo "making $count mails (seed $seed):"
    python3 "$here/client_mails.py" make "$mails.new" --seed "$seed" --count "$count" | sed 's/^/  /'
    python3 "$here/client_mails.py" check "$mails.new" | sed 's/^/  /'
    mv "$mails.new" "$mails"
    echo
fi
mbox=$mails/mails.mbox
listed=$(($(wc -l < "$mails/files.tsv") - 1))

# postal-mime lives outside the repository: installed once, where the build is.
modules=${POSTAL_MIME_DIR:-$build/bench-node}
if [ ! -d "$modules/node_modules/postal-mime" ] && have node && have npm; then
    mkdir -p "$modules"
    npm install --prefix "$modules" --no-audit --no-fund --silent postal-mime > /dev/null 2>&1 || true
fi

# Each command runs in a directory of its own, emptied before it (timed with it): fresh
# NAME empties it, inside NAME runs a command there; dirs names them in the commands' order.
fresh() { echo "rm -rf '$out/$1' && mkdir '$out/$1'"; }
inside() { echo "cd '$out/$1' && $2"; }
set -- "dezarnx -m -l" "$(fresh dezarnx)" "$(inside dezarnx "'$build/dezarnx' -m -l '$mbox' > /dev/null 2>&1")"
dirs=dezarnx
if ! have node; then
    echo "  - node is not installed: postal-mime skipped (Debian: apt-get install nodejs npm)"
elif [ ! -d "$modules/node_modules/postal-mime" ]; then
    echo "  - postal-mime could not be installed with npm into $modules: skipped"
else
    v=$(sed -n 's/^ *"version": "\(.*\)",*$/\1/p' "$modules/node_modules/postal-mime/package.json")
    set -- "$@" "postal-mime $v" "$(fresh postal-mime)" \
        "$(inside postal-mime "node '$here/postal_mime_files.mjs' '$modules' '$mbox' . 2> /dev/null")"
    dirs="$dirs postal-mime"
fi
if skip_missing ripmime ripmime; then
    set -- "$@" "ripmime (.eml files)" "$(fresh ripmime)" \
        "$(inside ripmime "ripmime -i '$mails/eml' -d . > /dev/null 2>&1")"
    dirs="$dirs ripmime"
fi
if skip_missing uudeview uudeview; then
    set -- "$@" "uudeview -i -a" "$(fresh uudeview)" \
        "$(inside uudeview "uudeview -i -a -q -p ./ '$mbox' > /dev/null 2>&1")"
    dirs="$dirs uudeview"
fi
set -- "$@" "dezarnx -m -l -n" "$(fresh dezarnx-n)" "$(inside dezarnx-n "'$build/dezarnx' -m -l -n '$mbox' > /dev/null 2>&1")"
dirs="$dirs dezarnx-n"

results=$data/mailbox.tsv
counts=$data/mailbox-counts.tsv
: > "$results"
echo "$count mails, $(($(wc -c < "$mbox") / 1000000)) MB, $listed files; every reader writing $where:"
python3 "$here/measure.py" turns "$results" "$@"

# Each output as the last round left it.
printf 'label\twritten\tfound\n' > "$counts"
for dir in $dirs; do
    python3 "$here/client_mails.py" found "$mails" "$out/$dir" |
        awk -F '\t' -v l="$1" '{ printf "%s\t%s\t%s\n", l, $1, $2 }' >> "$counts"
    shift 3
done
echo
python3 "$here/measure.py" turnstable "$results" "dezarnx -m -l" "$counts"
echo "  (written: files in the output directory; found: how many of the $listed files of the mails are among"
echo "  them, by content. ripmime also writes every text part, uudeview the HTML ones; postal-mime and"
echo "  uudeview keep a forwarded message as one .eml file)"

# The goals: twice as fast as the fastest peer that writes every file, within three times
# the run that writes nothing, under 4 MiB.
python3 - "$results" "$counts" "$listed" <<'PY'
import sys
rows = {l.split("\t")[0]: l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()}
found = {l.split("\t")[0]: int(l.split("\t")[2]) for l in list(open(sys.argv[2]))[1:]}
listed = int(sys.argv[3])
ours = float(rows["dezarnx -m -l"][1])
peers = [k for k in rows if not k.startswith("dezarnx")]
whole = [k for k in peers if found.get(k) == listed] or peers
print()
if whole:
    best = min(whole, key=lambda k: float(rows[k][1]))
    ratio = float(rows[best][1]) / ours
    every = "writes every file" if found.get(best) == listed else "is fastest (no peer wrote every file)"
    print(f"  2x as fast as the fastest peer that {every}, {best}: {ratio:.1f}x, "
          + ("met" if ratio >= 2 else "missed"))
n = float(rows["dezarnx -m -l -n"][1])
print(f"  within 3x of the run with -n: {ours / n:.2f}x, " + ("met" if ours <= 3 * n else "missed"))
peak = int(rows["dezarnx -m -l"][4]) / 1024
print(f"  peak memory under 4 MiB: {peak:.1f} MiB, " + ("met" if peak < 4 else "missed"))
print(f"  dezarnx -m -l found {found['dezarnx -m -l']} of the {listed} files")
PY
# The outputs take some hundred MB of memory-backed storage; the mails are kept for the next run.
rm -rf "$out"
