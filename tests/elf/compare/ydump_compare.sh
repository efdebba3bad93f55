#!/bin/sh
# Sets the ELF parser's view of a file (ydump) beside readelf and nm and fails on any
# difference that is not listed in the known-differences file.
#
#   ydump_compare.sh MODE YDUMP FILE KNOWN_DIFFERENCES
#
# MODE is sections (readelf -SW), segments (readelf -lW), symbols (readelf -sW, ".symtab"),
# funcs (nm -n -S --defined-only, function symbols), lines (readelf --debug-dump=decodedline),
# frames (readelf --debug-dump=frames) or rules (readelf --debug-dump=frames-interp).
# Both sides are brought into ydump's format (hex lowercase with "0x", no leading zeros, "-" for
# an empty name); a difference line is "FILE MODE < line" (readelf or nm only) or
# "FILE MODE > line" (ydump only). Lines of the known-differences file that start with "#" are
# comments.
set -eu
mode=$1
ydump=$2
file=$3
known=$4
name=$(basename "$file")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Shared awk helpers: hex text without padding.
AWK_LIB='
function hex(x) { x = tolower(x); sub(/^0x/, "", x); sub(/^0+/, "", x); return "0x" (x == "" ? "0" : x) }
'

sections_ref() {
  readelf -SW "$file" | awk "$AWK_LIB"'
  BEGIN {
    split("NULL 0 PROGBITS 1 SYMTAB 2 STRTAB 3 RELA 4 HASH 5 DYNAMIC 6 NOTE 7 NOBITS 8 REL 9 " \
          "DYNSYM b INIT_ARRAY e FINI_ARRAY f PREINIT_ARRAY 10 GROUP 11 SYMTAB_SHNDX 12 " \
          "GNU_HASH 6ffffff6 VERSYM 6fffffff VERNEED 6ffffffe VERDEF 6ffffffd " \
          "GNU_ATTRIBUTES 6ffffff5 LLVM_ADDRSIG 6fff4c03 ARM_EXIDX 70000001 " \
          "ARM_ATTRIBUTES 70000003 X86_64_UNWIND 70000001", t, " ")
    for (i = 1; i in t; i += 2) type[t[i]] = t[i + 1]
    split("W 1 A 2 X 4 M 10 S 20 I 40 L 80 O 100 G 200 T 400 C 800 R 200000 D 1000000 " \
          "y 20000000 E 80000000", f, " ")
    for (i = 1; i in f; i += 2) flag[f[i]] = f[i + 1]
  }
  # Sums the hex values of flag letters; an unknown letter is kept so that it shows.
  function flags(s,   i, c, v, bad) {
    v = 0; bad = ""
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c in flag) v += hexval(flag[c]); else bad = bad c
    }
    return bad == "" ? sprintf("0x%x", v) : bad
  }
  function hexval(h,   i, v) {
    v = 0
    for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
    return v
  }
  /^ *\[ *[0-9]+\]/ {
    line = $0
    idx = line; sub(/^ *\[ */, "", idx); sub(/\].*/, "", idx)
    sub(/^[^\]]*\]/, "", line)
    n = split(line, w, " ")
    if (n == 8 || (n == 9 && w[2] ~ /^[0-9a-f]+$/)) { nm = "-"; k = 1 } else { nm = w[1]; k = 2 }
    fl = (n - k == 8) ? w[k + 5] : ""
    ty = (w[k] in type) ? "0x" type[w[k]] : w[k]
    print idx, nm, ty, flags(fl), hex(w[k + 1]), hex(w[k + 2]), hex(w[k + 3]), hex(w[k + 4])
  }'
}

segments_ref() {
  readelf -lW "$file" | awk "$AWK_LIB"'
  BEGIN {
    split("NULL 0 LOAD 1 DYNAMIC 2 INTERP 3 NOTE 4 SHLIB 5 PHDR 6 TLS 7 " \
          "GNU_EH_FRAME 6474e550 GNU_STACK 6474e551 GNU_RELRO 6474e552 GNU_PROPERTY 6474e553 " \
          "EXIDX 70000001 ARM_EXIDX 70000001", t, " ")
    for (i = 1; i in t; i += 2) type[t[i]] = t[i + 1]
  }
  /^Program Headers:/ { on = 1; next }
  on && /^ *Type/ { next }
  on && /^ *$/ { on = 0 }
  on && /^ *\[/ { next }
  on {
    f = 0
    for (i = 7; i < NF; i++) f += ($i ~ /R/ ? 4 : 0) + ($i ~ /W/ ? 2 : 0) + ($i ~ /E/ ? 1 : 0)
    ty = ($1 in type) ? "0x" type[$1] : $1
    print n++, ty, hex($2), hex($3), hex($4), hex($5), hex($6), sprintf("0x%x", f), hex($NF)
  }'
}

symbols_ref() {
  readelf -sW "$file" | awk "$AWK_LIB"'
  BEGIN {
    split("NOTYPE 0 OBJECT 1 FUNC 2 SECTION 3 FILE 4 COMMON 5 TLS 6 GNU_IFUNC 10", t, " ")
    for (i = 1; i in t; i += 2) type[t[i]] = t[i + 1]
    split("LOCAL 0 GLOBAL 1 WEAK 2 UNIQUE 10", b, " ")
    for (i = 1; i in b; i += 2) bind[b[i]] = b[i + 1]
    split("UND 0 ABS 65521 COM 65522", x, " ")
    for (i = 1; i in x; i += 2) ndx[x[i]] = x[i + 1]
  }
  /^Symbol table / { tab = $3; gsub(/\047/, "", tab); next }
  tab == ".symtab" && $1 ~ /^[0-9]+:$/ {
    i = $1; sub(/:/, "", i)
    size = ($3 ~ /^0x/) ? hex($3) : sprintf("0x%x", $3)
    ty = ($4 in type) ? type[$4] : $4
    bd = ($5 in bind) ? bind[$5] : $5
    nd = ($7 in ndx) ? ndx[$7] : $7
    nm = (NF >= 8 && ty != 3) ? $8 : "-"
    print ".symtab", i, (ty == 4 ? "*" : hex($2)), size, ty, bd, nd, nm
  }'
}

symbols_ydump() {
  "$ydump" symbols "$file" | awk '$1 == ".symtab" { if ($5 == 4) $3 = "*"; print }'
}

# Function symbols of nm (text symbols, no mapping or local labels), Thumb bit cleared, against
# ydump's function index: the same addresses in the same order, at each address one of nm's
# names there, and nm's size for it where nm gives one.
funcs_both() {
  thumb=0
  readelf -hW "$file" | grep -q 'Machine: *ARM' && thumb=1
  nm -n -S --defined-only "$file" | awk -v thumb="$thumb" "$AWK_LIB"'
  { if (NF == 4) { v = $1; s = hex($2); c = $3; nm = $4 } else { v = $1; s = "?"; c = $2; nm = $3 } }
  c !~ /^[TtWw]$/ || nm ~ /^[$.]/ { next }
  {
    if (thumb) {
      d = tolower(substr(v, length(v), 1)); i = index("0123456789abcdef", d) - 1
      v = substr(v, 1, length(v) - 1) substr("0123456789abcdef", i - i % 2 + 1, 1)
    }
    print hex(v), nm, s
  }' > "$tmp/nm"
  "$ydump" funcs "$file" > "$tmp/funcs"
  awk -v nmfile="$tmp/nm" -v ref="$tmp/ref" -v out="$tmp/ydump" '
  BEGIN {
    while ((getline l < nmfile) > 0) {
      split(l, w, " ")
      if (!(w[1] in first)) { first[w[1]] = w[2]; order[++n] = w[1] }
      size[w[1] "/" w[2]] = w[3]
    }
  }
  { chosen[$1] = $3; ysize[$1] = $2 }
  END {
    for (i = 1; i <= n; i++) {
      a = order[i]
      nm = (a in chosen && (a "/" chosen[a]) in size) ? chosen[a] : first[a]
      print a, nm, size[a "/" nm] > ref
    }
  }' "$tmp/funcs"
  awk -v nmfile="$tmp/nm" '
  BEGIN { while ((getline l < nmfile) > 0) { split(l, w, " "); size[w[1] "/" w[2]] = w[3] } }
  { k = $1 "/" $3; print $1, $3, ((k in size) && size[k] == "?") ? "?" : $2 }' "$tmp/funcs" > "$tmp/ydump"
}

# Rows of readelf's decoded line tables as "ADDRESS LINE FILE", end-of-sequence rows (line
# "-") left out; readelf prints address 0 as "0".
lines_ref() {
  readelf -W --debug-dump=decodedline "$file" | awk "$AWK_LIB"'
  NF >= 3 && $2 ~ /^[0-9]+$/ && $3 ~ /^(0x[0-9a-fA-F]+|0)$/ { print hex($3), $2, $1 }'
}

# Only the lines of readelf's ".debug_frame" dump (readelf also dumps ".eh_frame").
debug_frame_only() {
  awk '/^Contents of the / { on = ($0 ~ /\.debug_frame section/); next } on'
}

# readelf's CIEs and FDEs in ydump's frames format: headers without the CIE id field, the CIE
# fields by name (the address and segment selector sizes of a version 4 CIE, which the library
# checks and does not keep, left out), instructions without register names, with hex
# addresses and with "(expression)" for an expression.
frames_ref() {
  readelf -W --debug-dump=frames "$file" | debug_frame_only | awk "$AWK_LIB"'
  $4 == "CIE" { print hex($1), hex($2), "CIE"; next }
  $4 == "FDE" {
    c = $5; sub(/^cie=/, "", c); p = $6; sub(/^pc=/, "", p); split(p, r, /\.\./)
    print hex($1), hex($2), "FDE", "cie=" hex(c), "pc=" hex(r[1]) ".." hex(r[2]); next
  }
  /^  Version:/ { print "  version", $2; next }
  /^  Augmentation:/ { v = $0; sub(/^  Augmentation: */, "", v); print "  augmentation", v; next }
  /^  Code alignment factor:/ { print "  code_alignment", $4; next }
  /^  Data alignment factor:/ { print "  data_alignment", $4; next }
  /^  Return address column:/ { print "  return_address", $4; next }
  /^  Augmentation data:/ { v = $0; sub(/^  Augmentation data: */, "", v); print "  augmentation_data", v; next }
  /^  DW_CFA_/ {
    v = $0; gsub(/ \([a-z][a-z0-9]*\)/, "", v)
    if (match(v, / \(DW_OP/)) {
      v = substr(v, 1, RSTART - 1); sub(/_expression$/, "_expression:", v); v = v " (expression)"
    }
    if (match(v, / to [0-9a-f]+$/)) v = substr(v, 1, RSTART - 1) " to " hex(substr(v, RSTART + 4))
    if (match(v, /^  DW_CFA_set_loc: [0-9a-f]+$/)) v = "  DW_CFA_set_loc: " hex(substr(v, 19))
    print v
  }'
}

# readelf's rule table of every FDE in ydump's rules format. Register columns named by
# readelf become numbers ("ra" is the CIE's return address column); undefined ("u") and
# same-value ("s") rules are left out, as ydump leaves them out. An FDE without rows (only
# padding instructions) has the rules of its CIE at its first address, which readelf prints
# with the CIE.
rules_ref() {
  readelf -W --debug-dump=frames-interp "$file" | debug_frame_only | awk "$AWK_LIB"'
  BEGIN {
    n = split("rax rdx rcx rbx rsi rdi rbp rsp r8 r9 r10 r11 r12 r13 r14 r15 rip", x86, " ")
    for (i = 1; i <= n; i++) regno[x86[i]] = i - 1
  }
  function reg(name,   k) {
    if (name == "ra") return ra
    if (name in regno) return regno[name]
    if (name ~ /^r[0-9]+$/) return substr(name, 2) + 0
    if (name ~ /^xmm[0-9]+$/) { k = substr(name, 4) + 0; return k < 16 ? 17 + k : 51 + k }
    return name
  }
  function rule(v,   k) {
    if (v ~ /^c[-+]/) return "cfa" substr(v, 2)
    if (v ~ /^v[-+]/) return "v:cfa" substr(v, 2)
    if (v == "exp" || v == "vexp") return v
    return "r" reg(v)
  }
  function cfa(v,   k) {
    if (v == "exp") return "expr"
    k = match(v, /[-+]/)
    return "r" reg(substr(v, 1, k - 1)) substr(v, k)
  }
  # The rules of one row, registers ascending.
  function row(   i, j, t, nr, out) {
    nr = 0
    for (i = 3; i <= NF; i++) {
      if ($i == "u" || $i == "s") continue
      nr++; num[nr] = reg(col[i]); txt[nr] = rule($i)
    }
    for (i = 2; i <= nr; i++) for (j = i; j > 1 && num[j - 1] + 0 > num[j] + 0; j--) {
      t = num[j]; num[j] = num[j - 1]; num[j - 1] = t
      t = txt[j]; txt[j] = txt[j - 1]; txt[j - 1] = t
    }
    out = "CFA=" cfa($2)
    for (i = 1; i <= nr; i++) out = out " r" num[i] "=" txt[i]
    return out
  }
  function flush() { if (infde && rows == 0) print start, cierow[cie]; infde = 0 }
  { gsub(/ \([a-z][a-z0-9]*\)/, "") } # "r13 (r13)" in a register rule
  $4 == "CIE" {
    flush(); id = hex($1); ra = $NF; sub(/^ra=/, "", ra); cira[id] = ra; incie = 1; next
  }
  $4 == "FDE" {
    flush(); cie = $5; sub(/^cie=/, "", cie); cie = hex(cie); ra = cira[cie]
    p = $6; sub(/^pc=/, "", p); split(p, r, /\.\./); start = hex(r[1])
    infde = 1; incie = 0; rows = 0; next
  }
  $1 == "LOC" { for (i = 1; i <= NF; i++) col[i] = $i; next }
  $1 ~ /^[0-9a-f]+$/ && NF >= 2 {
    if (incie) { cierow[id] = row(); next }
    if (infde) { rows++; print hex($1), row() }
  }
  END { flush() }'
}

case $mode in
  sections) sections_ref > "$tmp/ref"; "$ydump" sections "$file" > "$tmp/ydump" ;;
  lines) lines_ref > "$tmp/ref"; "$ydump" lines "$file" > "$tmp/ydump" ;;
  segments) segments_ref > "$tmp/ref"; "$ydump" segments "$file" > "$tmp/ydump" ;;
  symbols) symbols_ref > "$tmp/ref"; symbols_ydump > "$tmp/ydump" ;;
  funcs) funcs_both ;;
  frames) frames_ref > "$tmp/ref"; "$ydump" frames "$file" > "$tmp/ydump" ;;
  rules) rules_ref > "$tmp/ref"; "$ydump" rules "$file" > "$tmp/ydump" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

if [ ! -s "$tmp/ref" ]; then
  echo "$name $mode: the reference tool printed nothing" >&2
  exit 1
fi
diff "$tmp/ref" "$tmp/ydump" | awk -v p="$name $mode" '/^[<>]/ { print p, $0 }' > "$tmp/diffs" || true
grep -v '^#' "$known" | grep -F "$name $mode " > "$tmp/known" || true
if ! diff -u "$tmp/known" "$tmp/diffs"; then
  echo "$name $mode: differences between the reference tool and ydump changed (see above)" >&2
  exit 1
fi
echo "$name $mode: $(wc -l < "$tmp/ref") lines match"
