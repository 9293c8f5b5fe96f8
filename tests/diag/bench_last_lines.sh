#!/bin/sh
# brindle bench as a testing framework (OpenBench) runs and reads it: `ENGINE bench` in a folder
# of its own, then, from the bottom of the output, the first line with "N nodes" (or "nodes N")
# and the first with "N nps", every character but letters and digits read as a blank (so that
# 5,696,165 would read as 165). The count must be the search's signature, whatever the
# folder's brindle.conf and book.bin say, the exit status 0, standard error empty, and the folder
# as it was. Standard input closed, then open with nothing ever written to it.
# Usage: bench_last_lines.sh ENGINE SIGNATURE
set -u
engine=$1
signature=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder" "$work/fifo"
cd "$work/folder" || exit 1
printf 'hash = 1\nsearch_threads = 4\nthreads = 3\nlogfile = on\nbookmode = disk\n' > brindle.conf
printf 'not a book' > book.bin
ls -l --time-style=full-iso > "$work/before"
mkfifo "$work/fifo/in"

# The number a framework reads for `word` (NODES or NPS) in the output file $1.
read_figure() {
    tr -c 'A-Za-z0-9\n' ' ' < "$1" | awk -v word="$2" '
        { line[NR] = toupper($0) }
        END {
            for (i = NR; i > 0; i--) {
                if (match(line[i], "[0-9]+ +" word) || match(line[i], word " +[0-9]+")) {
                    figure = substr(line[i], RSTART, RLENGTH)
                    gsub(/[^0-9]/, "", figure)
                    print figure
                    exit
                }
            }
        }'
}

failed=0
for input in closed open; do
    if [ "$input" = closed ]; then
        "$engine" bench > "$work/out" 2> "$work/err" <&-
    else
        # Open for reading and writing: the open does not wait for a writer, and none comes.
        exec 3<> "$work/fifo/in"
        "$engine" bench > "$work/out" 2> "$work/err" <&3
    fi
    status=$?
    exec 3<&-
    nodes=$(read_figure "$work/out" NODES)
    nps=$(read_figure "$work/out" NPS)
    problem=""
    [ "$status" -eq 0 ] || problem="exit status $status"
    [ "$nodes" = "$signature" ] || problem="$problem; nodes '$nodes', not $signature"
    case "$nps" in ''|0|*[!0-9]*) problem="$problem; nps '$nps'" ;; esac
    [ -s "$work/err" ] && problem="$problem; standard error: $(cat "$work/err")"
    ls -l --time-style=full-iso > "$work/after"
    cmp -s "$work/before" "$work/after" || problem="$problem; the folder changed: $(diff "$work/before" "$work/after")"
    if [ -n "$problem" ]; then
        echo "stdin $input: $problem"
        tail -n 5 "$work/out"
        failed=1
    else
        echo "stdin $input: $nodes nodes $nps nps"
    fi
done
exit $failed
