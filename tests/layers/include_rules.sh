#!/bin/bash
# The include rules of the source tree (see docs/architecture.md): src/text/ includes only
# the standard library and text/; src/platform/ and src/monitor/ include nothing of the
# door, the session, setup or a game folder, and src/platform/ nothing of the monitor;
# src/door/ includes only the standard library, text/, platform/ and door/; src/db/ includes
# only the standard library, text/, platform/ and db/; src/play/ includes only those and
# play/; only session/ and setup/ include session/; src/view/ includes no game folder; no
# game folder but castle/ includes castle/; and no two folders include each other, however
# far round (the folders' includes form no loop). Prints each offending file and include,
# or the folders of a loop.
set -u
src=${1:?usage: include_rules.sh SRC_DIR}
cd "$src" || exit 2
status=0
report() {  # file:line:text, reason
  echo "$1  ($2)"
  status=1
}

while IFS= read -r hit; do
  inc=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$hit")
  case $inc in
    \"text/*\") ;;
    \<*.h\>|\<*/*\>) report "$hit" "text/ includes only the standard library and text/" ;;
    \<*\>) ;;
    *) report "$hit" "text/ includes only the standard library and text/" ;;
  esac
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' -r text --include='*.h' --include='*.cpp')

forbidden='door|session|setup|castle|combat|shops|messages|creation|db'
while IFS= read -r hit; do
  report "$hit" "platform/ and monitor/ include no door, session, setup or game folder"
done < <(grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($forbidden)/" -r platform monitor \
           --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  inc=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$hit")
  case $inc in
    \"text/*\"|\"platform/*\"|\"door/*\") ;;
    \<*.h\>|\<*/*\>) report "$hit" "door/ includes only the standard library, text/, platform/ and door/" ;;
    \<*\>) ;;
    *) report "$hit" "door/ includes only the standard library, text/, platform/ and door/" ;;
  esac
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' -r door --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  report "$hit" "platform/ includes nothing of monitor/"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]monitor/' -r platform \
           --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  inc=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$hit")
  case $inc in
    \"text/*\"|\"platform/*\"|\"db/*\") ;;
    \<*.h\>|\<*/*\>) report "$hit" "db/ includes only the standard library, text/, platform/ and db/" ;;
    \<*\>) ;;
    *) report "$hit" "db/ includes only the standard library, text/, platform/ and db/" ;;
  esac
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' -r db --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  inc=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$hit")
  case $inc in
    \"text/*\"|\"platform/*\"|\"door/*\"|\"db/*\"|\"play/*\") ;;
    \<*.h\>|\<*/*\>) report "$hit" "play/ includes only the standard library, text/, platform/, door/, db/ and play/" ;;
    \<*\>) ;;
    *) report "$hit" "play/ includes only the standard library, text/, platform/, door/, db/ and play/" ;;
  esac
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' -r play --include='*.h' --include='*.cpp')

below_session=$(ls -d */ | tr -d / | grep -vxE 'session|setup')
while IFS= read -r hit; do
  report "$hit" "nothing below session/ includes session/"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]session/' -r $below_session \
           --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  report "$hit" "view/ includes no game folder"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](castle|combat|shops|messages|creation)/' \
           -r view --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  report "$hit" "only castle/ itself includes castle/"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]castle/' \
           -r combat shops messages creation view --include='*.h' --include='*.cpp')

# Every folder's includes of another folder, as "includer included" pairs: tsort finds a
# loop among them (two folders that include each other, or a longer way round).
edges=$(for dir in */; do
  dir=${dir%/}
  grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir" --include='*.h' --include='*.cpp' |
    sed -E 's/.*"([a-z_]+)\//\1/' | sort -u | grep -vx "$dir" | sed "s/^/$dir /"
done)
if ! loops=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "folders that include each other, round a loop of includes:"
  awk '/input contains a loop/ { if (loop != "") print "  " loop; loop = ""; next }
       { sub(/^tsort: /, ""); loop = loop == "" ? $0 : loop ", " $0 }
       END { if (loop != "") print "  " loop }' <<<"$loops"
  status=1
fi

[ "$status" -eq 0 ] && echo "include rules hold"
exit "$status"
