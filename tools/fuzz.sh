#!/bin/sh
# Fuzzes every target of a fuzz build for SECONDS each, all targets at once, each on a scratch
# copy of its seed corpus so that tests/fuzz/corpus stays as it is.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS   (make fuzz runs it on build/fuzz)
# Inputs that crash, leak, run out of memory or hang are kept in BUILD_DIR/findings/<target>/;
# one that shows a fault goes into tests/fuzz/corpus/<target>/ with the fix, and from then on
# `make test` replays it. Logs are in BUILD_DIR/fuzz-run/<target>.log.
set -u
build=${1:-build/fuzz}
seconds=${2:-60}
root=$(pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/tests/fuzz
run=$build/fuzz-run
findings=$build/findings
corpus=$root/tests/fuzz/corpus

rm -rf "$run"
mkdir -p "$run" "$findings"
touch "$run/started"
targets=$(ls "$corpus")
for t in $targets; do
    if [ ! -x "$bin/fuzz_$t" ]; then
        echo "fuzz: $bin/fuzz_$t is missing (build the fuzzers target first)"
        exit 1
    fi
    mkdir -p "$run/$t" "$findings/$t"
    cp "$corpus/$t"/* "$run/$t"/ 2>/dev/null
    dict=
    [ -f "$root/tests/fuzz/$t.dict" ] && dict=-dict=$root/tests/fuzz/$t.dict
    # The engine's own reports on standard error would swamp the log (libFuzzer keeps its own
    # messages and the sanitizers' reports); run a finding by hand to see them.
    "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -close_fd_mask=2 \
        -print_final_stats=1 -artifact_prefix="$findings/$t/" $dict "$run/$t" >"$run/$t.log" 2>&1 &
done
echo "fuzz: $(echo $targets | wc -w) targets for $seconds seconds each, in parallel..."
wait

status=0
printf '%-12s %10s %8s %8s  %s\n' target runs "runs/s" "new" "findings"
for t in $targets; do
    field() { sed -n "s/^stat::$1: *//p" "$run/$t.log"; }
    found=$(find "$findings/$t" -type f -newer "$run/started" | sort)
    printf '%-12s %10s %8s %8s  %s\n' "$t" "$(field number_of_executed_units)" "$(field average_exec_per_sec)" \
        "$(field new_units_added)" "$(echo "$found" | grep -c .)"
    for f in $found; do
        echo "    $f"
        grep -a -m1 -E '^(==[0-9]+==ERROR|SUMMARY)' "$run/$t.log" | sed 's/^/      /'
        status=1
    done
done
if [ $status -ne 0 ]; then
    echo "Run a finding again to see the whole report: $bin/fuzz_<target> <file>"
fi
exit $status
