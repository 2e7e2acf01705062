#!/bin/bash
# The include rules of the source tree (see docs/architecture.md): src/text/ includes only
# the standard library and text/; src/platform/ and src/monitor/ include nothing of the
# door, the session, setup or a game folder, and src/platform/ nothing of the monitor;
# src/door/ includes only the standard library, text/, platform/ and door/; src/db/ includes
# only the standard library, text/, platform/ and db/; src/view/ includes no game folder;
# and no game folder but castle/ includes castle/. Prints each offending file and include.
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
  report "$hit" "view/ includes no game folder"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](castle|combat|shops|messages|creation)/' \
           -r view --include='*.h' --include='*.cpp')

while IFS= read -r hit; do
  report "$hit" "only castle/ itself includes castle/"
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]castle/' \
           -r combat shops messages creation view --include='*.h' --include='*.cpp')

[ "$status" -eq 0 ] && echo "include rules hold"
exit "$status"
