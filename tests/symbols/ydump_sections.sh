#!/bin/sh
# A program without .debug_frame (only .ARM.exidx) still gives its call frame dumps, empty and
# with a note, and its symbol database; a .debug_pubnames section (standard in DWARF 2 to 4,
# not read) is no unknown section the open would report.
#
#   ydump_sections.sh YDUMP OBJCOPY FILE
set -eu
ydump=$1
objcopy=$2
file=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$objcopy" --remove-section .debug_frame "$file" "$tmp/noframe.elf"
for cmd in rules frames regrules; do
  "$ydump" "$cmd" "$tmp/noframe.elf" > "$tmp/out" 2> "$tmp/err"
  [ ! -s "$tmp/out" ] || { echo "$cmd printed rows without .debug_frame"; exit 1; }
  grep -q "no .debug_frame" "$tmp/err" || { echo "$cmd gave no note:"; cat "$tmp/err"; exit 1; }
done
"$ydump" symdb "$tmp/noframe.elf" > /dev/null
printf 'pubnames' > "$tmp/pub"
"$objcopy" --add-section .debug_pubnames="$tmp/pub" "$file" "$tmp/pub.elf"
"$ydump" symdb "$tmp/pub.elf" > /dev/null 2> "$tmp/err"
[ ! -s "$tmp/err" ] || { echo ".debug_pubnames reported:"; cat "$tmp/err"; exit 1; }
echo ok
