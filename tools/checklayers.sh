#!/usr/bin/env bash
# Checks the layering of src/: a source may include its own layer and the layers below it, never
# one above. foundation <- world <- the tier of creatures, game and scripting <- protocol <- server;
# the three folders of the tier may include each other. Prints every include that breaks the rule
# (and every one that names no layer) and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case $1 in
    foundation) echo 0 ;;
    world) echo 1 ;;
    creatures | game | scripting) echo 2 ;;
    protocol) echo 3 ;;
    server) echo 4 ;;
    *) echo -1 ;;
    esac
}

breaches=0
while IFS=: read -r file line text; do
    from=${file#src/}
    from=${from%%/*}
    included=${text#*\"}
    included=${included%%\"*}
    to=${included%%/*}
    fromRank=$(rank "$from")
    toRank=$(rank "$to")
    if [ "$toRank" -lt 0 ] || [ "$fromRank" -lt "$toRank" ]; then
        echo "$file:$line: $from may not include \"$included\"" >&2
        breaches=$((breaches + 1))
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src)

if [ "$breaches" -gt 0 ]; then
    echo "$breaches include(s) break the layering (see README.md, Layout)" >&2
    exit 1
fi
echo "layering: every include of src/ points to its own layer or below"
