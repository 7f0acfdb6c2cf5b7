#!/usr/bin/env bash
# The folders of src/ depend one way: no file includes one that includes it
# back, the mosaic includes nothing of the program around it, and the window
# knows of the mosaic only the board it places.
set -euo pipefail
cd "$(dirname "$0")/../src"
status=0

# Every quoted include as "includer included", both relative to src/.
edges=$(for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||'); do
    sed -n 's/^#include "\(.*\)"/\1/p' "$file" | while read -r included; do
        local_path="$(dirname "$file")/$included"
        [ -f "$local_path" ] && included="$local_path"
        [ -f "$included" ] && echo "$file $included"
    done
done)

if ! echo "$edges" | tsort >/dev/null 2>/tmp/include_rules.$$; then
    echo "an include loop:"
    cat /tmp/include_rules.$$
    status=1
fi
rm -f /tmp/include_rules.$$

while read -r file included; do
    case "$file:$included" in
    mosaic/*:app/* | mosaic/*:ui/* | mosaic/*:pictures/* | mosaic/*:platform/*)
        echo "$file includes $included"; status=1 ;;
    ui/*:mosaic/board.h) ;;
    ui/*:mosaic/*)
        echo "$file includes $included"; status=1 ;;
    esac
done <<<"$edges"

[ "$status" -eq 0 ] && echo "include rules hold for $(echo "$edges" | wc -l) includes"
exit "$status"
