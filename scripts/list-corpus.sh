#!/bin/sh
# Prints `mvarc list` of every archive of the real-archive corpus, one block a
# file with its exit status, so that two builds' listings can be compared byte
# for byte (a change that means to keep behaviour must leave them identical):
#   scripts/list-corpus.sh build-a/tests/tools/mvarc > a.txt
#   scripts/list-corpus.sh build-b/tests/tools/mvarc > b.txt && cmp a.txt b.txt
set -e
MVARC=${1:?usage: list-corpus.sh path/to/mvarc [corpus folder]}
CORPUS=${2:-${MV_CORPUS_DIR:-$(dirname "$0")/../../shared/corpus}}
cd "$CORPUS"
find . -type f ! -name '*.tsv' ! -name '*.md' | LC_ALL=C sort | while read -r f; do
    echo "== $f"
    status=0
    TZ=UTC "$MVARC" list "$f" 2>&1 || status=$?
    echo "== exit $status"
done
