#!/bin/sh
# Sets ydump addr2line beside addr2line -a -f -s over every row address of a file's decoded
# line table and fails on any difference (addr2line's discriminator notes left out).
#
#   addr2line_compare.sh YDUMP ADDR2LINE FILE
set -eu
ydump=$1
tool=$2
file=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
readelf --debug-dump=decodedline -W "$file" |
  awk '$3 ~ /^0x[0-9a-f]+$/ { print $3 }' | sort -u > "$tmp/addrs"
[ -s "$tmp/addrs" ] || { echo "no line rows in $file"; exit 1; }
# shellcheck disable=SC2046
"$tool" -a -f -s -e "$file" $(cat "$tmp/addrs") | sed 's/ (discriminator [0-9]*)$//' > "$tmp/ref"
# shellcheck disable=SC2046
"$ydump" addr2line "$file" $(cat "$tmp/addrs") > "$tmp/out"
diff "$tmp/ref" "$tmp/out"
