#!/bin/sh
# The layers of src/: each folder includes only the folders of its row (and itself). Fails,
# naming file, line and edge, on any other include between folders, and on a folder that has no
# row (a new folder joins the table here).
#   tools/check-layers.sh [SOURCE_DIR]         check
#   tools/check-layers.sh --count [SOURCE_DIR] folder -> folder include counts
set -u
mode=check
if [ "${1:-}" = "--count" ]; then
    mode=count
    shift
fi
root=${1:-$(dirname "$0")/..}
cd "$root/src" || exit 2

files=$(find . -name '*.[ch]*' | sed 's#^\./##' | LC_ALL=C sort)
# shellcheck disable=SC2086
layers() { awk -v mode="$mode" '
BEGIN {
    allowed["core"]     = ""
    allowed["board"]    = "core"
    allowed["notation"] = "board core"
    allowed["eval"]     = "board core"
    allowed["egbb"]     = "board core"
    allowed["syzygy"]   = "board core"
    allowed["search"]   = "eval egbb syzygy notation board core"
    allowed["book"]     = "notation board core"
    allowed["diag"]     = "search notation eval board core"
    allowed["shell"]    = "diag book search egbb syzygy eval notation board core"
    allowed["xboard"]   = "shell diag book search egbb syzygy eval notation board core"
    allowed["uci"]      = "shell diag book search egbb syzygy eval notation board core"
    allowed["app"]      = "xboard uci shell diag book search egbb syzygy eval notation board core"
    for (f in allowed) {
        n = split(allowed[f], dest, " ")
        for (i = 1; i <= n; i++) edge[f, dest[i]] = 1
    }
    bad = 0
}
FNR == 1 {
    from = FILENAME
    sub(/\/.*/, "", from)
    if (mode == "check" && !(from in allowed) && !(from in unknown)) {
        unknown[from] = 1
        printf "src/%s: folder not in the layer table of tools/check-layers.sh\n", from
        bad = 1
    }
}
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    target = $0
    sub(/^[^<"]*[<"]/, "", target)
    sub(/[>"].*/, "", target)
    # Every file stands one folder below src/, so "../x/y.h" is x/y.h.
    sub(/^\.\.\//, "", target)
    if (target !~ /\//) next
    to = target
    sub(/\/.*/, "", to)
    # <sys/...> and the like are not ours.
    if (to == from || !(to in allowed)) next
    count[from " -> " to]++
    if (mode == "check" && (from in allowed) && !((from, to) in edge)) {
        printf "src/%s:%d: %s -> %s is not an allowed edge (#include \"%s\")\n", FILENAME, FNR, from, to, target
        bad = 1
    }
}
END {
    if (mode == "count") {
        for (e in count) printf "%4d  %s\n", count[e], e
        exit 0
    }
    exit bad
}' $files; }

if [ "$mode" = count ]; then
    layers | LC_ALL=C sort -k2
else
    layers
fi
