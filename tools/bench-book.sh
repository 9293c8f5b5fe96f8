#!/bin/sh
# Import speed: our readpgn against polyglot make-book -max-ply 26 on the same PGN text.
# Usage: tools/bench-book.sh ENGINE [DATA_DIR]
set -eu
engine=$(realpath "$1")
data=$(realpath "${2:-$(dirname "$0")/../tests/data/pgn}")
polyglot=/usr/games/polyglot
copies=${COPIES:-40}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# Whole runs of each program in a fresh directory, so both pay for start, import and save.
run_ours() {
    rm -f "$work/book.bin"
    printf 'hash = 1\n' >"$work/brindle.conf"
    start=$(now)
    # The end of input ends the run after the import (a quit behind it would stop it).
    (cd "$work" && printf 'readpgn %s\n' "$1" | "$engine" >"$work/ours.out" 2>&1)
    end=$(now)
    echo "$end - $start" | bc -l
}

run_polyglot() {
    rm -f "$work/pg.bin"
    start=$(now)
    if (cd "$work" && "$polyglot" make-book -pgn "$1" -bin "$work/pg.bin" -max-ply 26 >"$work/pg.out" 2>&1) &&
        [ -s "$work/pg.bin" ] && ! grep -q error "$work/pg.out"; then
        end=$(now)
        echo "$end - $start" | bc -l
    else
        echo fail
    fi
}

report() {
    name=$1 file=$2
    games=$(grep -c '^\[Result ' "$file")
    ours=$(run_ours "$file")
    stored=$(grep -o '[0-9]* new positions' "$work/ours.out" | cut -d' ' -f1)
    theirs=$(run_polyglot "$file")
    printf '%-44s %7d games  brindle %8.0f games/s (%s positions)' "$name" "$games" \
        "$(echo "$games / $ours" | bc -l)" "$stored"
    if [ "$theirs" = fail ]; then
        printf '  polyglot: cannot read it (%s)\n' "$(grep -m1 -o 'illegal move[^,]*' "$work/pg.out" || echo error)"
    else
        printf '  polyglot %8.0f games/s  ratio %.2f\n' "$(echo "$games / $theirs" | bc -l)" "$(echo "$theirs / $ours" | bc -l)"
    fi
}

[ -x "$polyglot" ] || { echo "$polyglot is missing (apt-get install polyglot)"; exit 1; }
largest=$(ls -S "$data"/*.pgn | head -1)
# The largest collection that polyglot can read: it replays every game from the initial position.
readable=$(for f in $(ls -S "$data"/*.pgn); do grep -q '^\[FEN ' "$f" || { echo "$f"; break; }; done)

echo "Import of the first 26 half-moves of every decisive game (ratio = polyglot time / ours):"
for f in "$largest" "$readable"; do
    report "$(basename "$f")" "$f"
    big="$work/$(basename "$f" .pgn)-x$copies.pgn"
    i=0
    while [ $i -lt "$copies" ]; do cat "$f"; echo; i=$((i + 1)); done >"$big"
    report "$(basename "$f") x $copies" "$big"
done

# Loading a book of a million positions at start-up (random records, so the tree sorts them).
rm -f "$work/book.bin"
start=$(now)
(cd "$work" && echo quit | "$engine" >/dev/null 2>&1)
bare=$(echo "$(now) - $start" | bc -l)
head -c 12000000 /dev/urandom >"$work/book.bin"
start=$(now)
(cd "$work" && echo quit | "$engine" >/dev/null 2>&1)
loaded=$(echo "$(now) - $start" | bc -l)
printf 'Start-up with a book of 1000000 positions in memory: %.3f s (%.3f s without a book)\n' "$loaded" "$bare"
