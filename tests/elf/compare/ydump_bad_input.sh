#!/bin/sh
# What ydump says about bad input: each case runs one command on a damaged copy of a fixture
# and compares the exit status and the messages with the expected ones.
#
#   ydump_bad_input.sh YDUMP FIXTURE (a 64-bit little-endian -gdwarf-5 host fixture)
set -u
ydump=$1
fixture=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# check NAME STATUS EXPECTED_STDERR COMMAND FILE: the status and the whole standard error.
check() {
  "$ydump" "$4" "$5" >"$tmp/out" 2>"$tmp/err"
  status=$?
  printf '%s\n' "$3" >"$tmp/want"
  if [ "$status" != "$2" ] || ! cmp -s "$tmp/err" "$tmp/want"; then
    echo "FAIL $1: status $status (want $2)"
    diff "$tmp/want" "$tmp/err"
    failures=$((failures + 1))
  fi
}

# patch FILE OFFSET BYTE: sets one byte.
patch() {
  printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A file without macro sections has no macros: nothing printed, status 0.
"$ydump" macros "$fixture" >"$tmp/out" 2>"$tmp/err"
if [ $? != 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ]; then
  echo "FAIL macros without .debug_macro"; cat "$tmp/err"; failures=$((failures + 1))
fi

: >"$tmp/empty"
check "empty file" 1 "ydump: unexpected file size: '$tmp/empty' is empty (71)" sections "$tmp/empty"
check "directory" 1 "ydump: unexpected file size: '$tmp' is not a regular file (71)" sections "$tmp"
head -c 40 "$fixture" >"$tmp/short"
check "short header" 1 \
  "ydump: unexpected file size: '$tmp/short': the ELF header (0x40 bytes) lies outside the file (0x28 bytes) (71)" \
  sections "$tmp/short"

cp "$fixture" "$tmp/class3"
patch "$tmp/class3" 4 3
check "class byte 3" 1 \
  "ydump: file class is ELF_CLASS_NONE: '$tmp/class3': ELF header: unknown class 3 at offset 0x4, expected 1 (32-bit) or 2 (64-bit) (65)" \
  sections "$tmp/class3"
cp "$fixture" "$tmp/data3"
patch "$tmp/data3" 5 3
check "data byte 3" 1 \
  "ydump: data encoding is ELF_DATA_NONE: '$tmp/data3': ELF header: unknown data encoding 3 at offset 0x5, expected 1 (little-endian) or 2 (big-endian) (66)" \
  sections "$tmp/data3"

# e_shstrndx (bytes 62-63) beyond the count: one warning, the dump goes on without names.
cp "$fixture" "$tmp/shstrndx"
patch "$tmp/shstrndx" 62 255
patch "$tmp/shstrndx" 63 127
count=$("$ydump" sections "$fixture" | wc -l)
check "name table index" 0 \
  "ydump: '$tmp/shstrndx': section-name table index 32767 is not below the section count $count; sections have no names" \
  sections "$tmp/shstrndx"

# DWARF problems show the catalogue's text with what the library reported.
objcopy --remove-section .debug_str "$fixture" "$tmp/nostr"
"$ydump" units "$tmp/nostr" >/dev/null 2>"$tmp/err"
if ! grep -qx "ydump: DWARF library error 29 in _dwarf_strtab_init: .*The data section .debug_str was not found\." "$tmp/err"; then
  echo "FAIL no .debug_str"; cat "$tmp/err"; failures=$((failures + 1))
fi
objcopy --remove-section .debug_abbrev "$fixture" "$tmp/noabbrev"
"$ydump" dies "$tmp/noabbrev" >/dev/null 2>"$tmp/err"
status=$?
if [ $status != 1 ] || ! grep -qx "ydump: DWARF library error 7 in _dwarf_consumer_init: .*The program file does not contain DWARF debug information\." "$tmp/err"; then
  echo "FAIL no .debug_abbrev (status $status)"; cat "$tmp/err"; failures=$((failures + 1))
fi

[ $failures = 0 ]
