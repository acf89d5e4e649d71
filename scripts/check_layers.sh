#!/usr/bin/env bash
# Lists the includes of src/ room by room and fails on any include of a room
# above the includer (or beside it on the same level) and on any circle of
# rooms.
#
#   bash scripts/check_layers.sh [SRC_DIR]
#
# A room is a folder of src/ (src/platform/native belongs to platform). The
# rooms from top to bottom; rooms on one line are peers and include nothing
# of each other:
#
#   startup        process entry, image checks, options, teardown
#   ui extract     the Win32 interface | record walk, entries, paths on disk
#   resources      the message catalog and dialog templates
#   crypt inflate  traditional decryption, SHA-256, AES entries | the Deflate decoder
#   core           the session, reports, the seam, path text, names
#   platform       Win32 itself, or the native emulation
#
# A room includes only rooms below it. A call up the rooms (the extraction
# reaching the interface, the interface starting a run, the reports asking
# the catalog for a text) is declared in core/seam.h and defined above;
# scripts/check_calls.py checks the calls themselves from the objects.
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
levels=(
  "startup"
  "ui extract"
  "resources"
  "crypt inflate"
  "core"
  "platform"
)
# Headers the build generates from src/resources; they include nothing.
generated="message_ids.h dialog_ids.h"

declare -A level
for i in "${!levels[@]}"; do
  for room in ${levels[$i]}; do level[$room]=$i; done
done

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  relative=${file#"$src"/}
  from=${relative%%/*}
  if [ -z "${level[$from]+set}" ]; then
    echo "UNKNOWN ROOM: $relative is in no room of the list" >&2
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    [ -n "$line" ] || continue
    to=${target%%/*}
    if [ "$to" = "$target" ]; then
      case " $generated " in
        *" $target "*) continue ;;
      esac
      echo "UNKNOWN INCLUDE: $relative:$line includes \"$target\", in no room" >&2
      status=1
      continue
    fi
    if [ -z "${level[$to]+set}" ]; then
      echo "UNKNOWN INCLUDE: $relative:$line includes \"$target\", in no room" >&2
      status=1
      continue
    fi
    [ "$to" = "$from" ] && continue
    echo "$from $to" >>"$edges"
    if [ "${level[$to]}" -le "${level[$from]}" ]; then
      if [ "${level[$to]}" -eq "${level[$from]}" ]; then where="beside"; else where="above"; fi
      echo "UPWARD: $relative:$line includes \"$target\" ($to is $where $from)" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

echo "Includes between rooms (includer -> included: count):"
sort "$edges" | uniq -c | awk '{printf "  %-10s -> %-10s %d\n", $2, $3, $1}'

# tsort names a loop when the rooms' includes form one.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.loop"; then
  echo "CIRCLE of rooms: $(grep -v 'input contains a loop' "$edges.loop" | sed 's/^tsort: //' |
    tr '\n' ' ')" >&2
  status=1
fi
rm -f "$edges.loop"

if [ $status -eq 0 ]; then
  echo "Every include points down: ${levels[*]/%/ >}" | sed 's/ >$//'
fi
exit $status
