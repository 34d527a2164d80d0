#!/bin/sh
# dezarnx -m on an archive of files posted in parts: 5,000 articles (BENCH_ARTICLES) of
# every form, stored in any order, with reposts, missing parts and replies among them
# (bench/parts_archive.py), against uudeview -i on the same archive. Each decoder writes
# its files; the checks count the files each got exactly right, the files dezarnx names
# as lacking parts, and anything either made that is no whole file.
set -eu
. "$(dirname "$0")/lib.sh"
build_release
articles=${BENCH_ARTICLES:-5000}
dir=$data/parts-$articles
if [ ! -f "$dir/archive.mbox" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    ENZARN=$build/enzarn python3 "$here/parts_archive.py" "$dir" "$articles"
fi
archive=$dir/archive.mbox
bytes=$(wc -c < "$archive")
out=$dir/out
mkdir -p "$out"

# How many files of expected/ the directory holds exactly, and how many it holds that
# are none of them.
tally() {
    right=0 wrong=0
    for f in "$1"/* "$1"/.[!.]*; do
        [ -e "$f" ] || continue
        name=$(basename "$f")
        if [ -f "$dir/expected/$name" ] && cmp -s "$f" "$dir/expected/$name"; then right=$((right + 1)); else wrong=$((wrong + 1)); fi
    done
    echo "  $2: $right of $(ls "$dir/expected" | wc -l) whole files exact, $wrong other files made"
}

results=$data/parts.tsv
: > "$results"
echo "An archive of $articles articles ($(grep -c . "$dir/missing.txt") files lacking parts), every decoder writing its files $where:"
measure "$results" "dezarnx -m" "$bytes" "cd '$out' && rm -rf ./* && '$build/dezarnx' -m '$archive' > /dev/null 2> '$dir/dezarnx.err' || true"
tally "$out" "dezarnx -m"
reported=0
while read -r name numbers; do
    total=${numbers##* } parts=${numbers% *}
    case $parts in *[,-]*) word=parts ;; *) word=part ;; esac
    grep -qF "\`$name': $word $parts of $total never came." "$dir/dezarnx.err" && reported=$((reported + 1))
done < "$dir/missing.txt"
echo "  dezarnx -m: $reported of $(grep -c . "$dir/missing.txt") files lacking parts reported with exactly the parts that never came"
if skip_missing uudeview uudeview; then
    measure "$results" "uudeview -i" "$bytes" "cd '$out' && rm -rf ./* && uudeview -i -q -p '$out/' '$archive' > /dev/null 2>&1 || true"
    tally "$out" "uudeview -i (it reads no zarn text)"
fi
echo
report "$results" "uudeview -i"
