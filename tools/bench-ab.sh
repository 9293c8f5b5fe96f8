#!/bin/sh
# Bench speed of two engine binaries, runs interleaved (A B A B ...) on one pinned CPU, for each
# table size: the median nodes per second of each and their ratio. The node counts of both must
# agree (the same search); a difference is reported.
#   tools/bench-ab.sh OLD NEW [ROUNDS] [CPU] [MB ...]      (defaults: 5 rounds, CPU 2, 48 16 1024)
set -eu
[ $# -ge 2 ] || { echo "usage: $0 OLD NEW [ROUNDS] [CPU] [MB ...]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-5}
cpu=${4:-2}
shift 2
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
sizes=${*:-48 16 1024}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One bench run in a scratch folder whose brindle.conf sets the table size: "nps main quiescence".
run() {
    out=$(cd "$work" && echo bench | taskset -c "$cpu" "$1" 2>/dev/null | tr '\r' '\n')
    nps=$(echo "$out" | sed -n 's/^Total nodes per second: //p')
    main=$(echo "$out" | sed -n 's/^Main nodes searched: //p')
    qs=$(echo "$out" | sed -n 's/^Quiescence nodes searched: //p')
    echo "$nps $main $qs"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg), CPU $cpu, $rounds rounds"
for mb in $sizes; do
    echo "hash = $mb" >"$work/brindle.conf"
    : >"$work/a"
    : >"$work/b"
    counts_a="" counts_b=""
    i=0
    while [ "$i" -lt "$rounds" ]; do
        set -- $(run "$old"); echo "$1" >>"$work/a"; counts_a="$2/$3"
        set -- $(run "$new"); echo "$1" >>"$work/b"; counts_b="$2/$3"
        i=$((i + 1))
    done
    a=$(median <"$work/a")
    b=$(median <"$work/b")
    # The ratio within each round (the two runs side by side) is steadier than that of medians.
    paired=$(paste "$work/a" "$work/b" | awk '{ printf "%d\n", 1000000 * $2 / $1 }' | median)
    printf '%5s MB: old %9s nps  new %9s nps  ratio of medians %s, median ratio per round %s\n' "$mb" "$a" "$b" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')" "$(awk -v p="$paired" 'BEGIN { printf "%.3f", p / 1e6 }')"
    echo "         old runs: $(tr '\n' ' ' <"$work/a")"
    echo "         new runs: $(tr '\n' ' ' <"$work/b")"
    if [ "$counts_a" = "$counts_b" ]; then echo "         nodes main/quiescence: $counts_a (both)"
    else echo "         NODE COUNTS DIFFER: old $counts_a, new $counts_b"; fi
done
