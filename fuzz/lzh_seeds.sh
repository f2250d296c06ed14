#!/usr/bin/env bash
# Seed corpus for fuzz_lzh: archives written by jlha (-lh5-, -lh6-, -lh7- at header levels
# 0, 1 and 2) of a few small files, and the bare packed stream of each level-0 member with the
# three bytes fuzz_lzh reads in front of a bare stream (method, size in units of 64).
set -euo pipefail
out=${1:?usage: lzh_seeds.sh CORPUS_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 128 /dev/zero | tr '\0' a > A.TXT
{ for i in $(seq 1 40); do printf '{\\rtf1\\ansi\\ansicpg932 \\'"'"'8c\\'"'"'b4 line %d\\par}\r\n' "$i"; done; } > B.RTF
# (od's output is cut afterwards: cutting it in the pipe would end od with SIGPIPE)
head -c 3000 /dev/urandom | od -An -tx1 > hex
head -c 4000 hex > C.TXT
for m in 5 6 7; do
    for l in 0 1 2; do
        rm -f t.lzh
        jlha -c${l}o${m} t.lzh A.TXT B.RTF C.TXT > /dev/null
        cp t.lzh "$out/jlha-lh$m-level$l.lzh"
        if [ "$l" = 0 ]; then
            # first member: data after the 2 + H header bytes; its size at offset 7
            h=$(od -An -tu1 -j0 -N1 t.lzh | tr -d ' ')
            packed=$(od -An -tu4 -j7 -N4 t.lzh | tr -d ' ')
            { printf "\\x0$((m - 3))\\x02\\x00"; tail -c +$((h + 3)) t.lzh | head -c "$packed"; } > "$out/raw-lh$m"
        fi
    done
done
echo "seeds in $out"
