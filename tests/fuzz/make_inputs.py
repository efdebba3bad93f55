#!/usr/bin/env python3
"""Writes the committed seeds and past crash inputs of the fuzz targets that the fixtures do
not provide. Run from anywhere; needs arm-none-eabi-objcopy and xz. The inputs it writes:

  hex/seeds, srec/seeds      objcopy output of the ARM firmware fixture, and of its first bytes
                             moved to low addresses (extended segment records, S1 and S2)
  lzma/seeds                 an xz stream to decode; round-trip inputs with encoder settings
  snapshot/seeds             a stream content with a record-buffer and a ring-buffer section,
                             counter sections, an instruction-trace section, a whole snapshot
                             file, one whose target item claims more than the file holds
  expr/seeds                 expression and type texts (after a flags byte)
  console/seeds              console lines: call and word forms, quotes, an alias, a constant
  console/crashes            "(void)" in call form (once one quoted flag and no argument)
  dwarf_info/crashes         a DWARF 5 unit whose base attributes use the index forms they
                             resolve (once an endless recursion)
  dwarf_lists/crashes        a location attribute with an empty block (once a null entry
                             handed out by dwarf_loclist_n)
  loceval/seeds              location expressions of the shapes optimised code gives, and bad
                             ones (after a flags byte)
  syntax/seeds               source texts: unterminated comment and literals, NUL bytes,
                             invalid UTF-8, CR LF and lone CR, UTF-16 with byte-order mark,
                             text outside Latin-1, directives and include names
  srcloc/seeds               source location descriptors (after a flags byte): columns, drive
                             letters, "::" in a file part, file numbers, bad lines and columns
  snapshot/crashes           a ring section whose header claims far more than the stream holds
                             (once allocated whole before any data was read)
  js_eval/seeds              script programs: every row of tests/js/cases.txt, and texts that
                             raise each syntax error of the lexer, parser and generator,
                             50,000 nested function declarations
  symdb_open/crashes,        the ARM firmware fixture with the element types of its first two
  elf_open/crashes           array types naming each other (once an endless recursion)
  semihost/seeds             request lists over target RAM: terminal output, the command line,
                             input, heap and clock requests, file requests the policy denies,
                             SYS_WRITEF with extreme widths, blocks at the end of RAM
"""
import re
import os
import random
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIRMWARE = os.path.join(ROOT, "tests", "fixtures", "firmware", "elf", "thumb_le_dw4.elf")

CHUNKBUF_MAGIC = 0xFA347236356DEBAA
FIFO_MAGIC = 0xC4745ABF29951334
# DWARF codes used below
DW_TAG_compile_unit, DW_TAG_variable = 0x11, 0x34
DW_AT_location, DW_AT_low_pc, DW_AT_name, DW_AT_ranges = 0x02, 0x11, 0x03, 0x55
DW_AT_str_offsets_base, DW_AT_addr_base, DW_AT_rnglists_base, DW_AT_loclists_base = (
    0x72, 0x73, 0x74, 0x8c)
DW_FORM_block1, DW_FORM_strx1, DW_FORM_addrx = 0x0a, 0x25, 0x1b
DW_FORM_loclistx, DW_FORM_rnglistx = 0x22, 0x23


def write(rel, data):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def uleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)


def elf64(sections):
    """A little-endian 64-bit x86-64 executable holding the named sections (no segments)."""
    names = b"\0" + b"".join(n.encode() + b"\0" for n, _ in sections) + b".shstrtab\0"
    body, headers, name_off = bytearray(), [], 1
    for n, data in sections + [(".shstrtab", names)]:
        headers.append((name_off, 64 + len(body), len(data)))
        name_off += len(n) + 1
        body += data
    shoff = 64 + len(body)
    ident = b"\x7fELF\x02\x01\x01" + bytes(9)
    out = ident + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0, 0, shoff, 0, 64, 0, 0, 64,
                              len(headers) + 1, len(headers))
    out += body + bytes(64)
    for name, off, size in headers:
        out += struct.pack("<IIQQQQIIQQ", name, 1, 0, 0, off, size, 0, 0, 1, 0)
    return out


def dwarf_elf(version, abbrevs, die, extra=()):
    """One compile unit (address size 8) with abbreviation table, DIE bytes and sections."""
    abbrev = bytearray()
    for code, tag, children, attrs in abbrevs:
        abbrev += uleb(code) + uleb(tag) + bytes([children])
        for a, f in attrs:
            abbrev += uleb(a) + uleb(f)
        abbrev += b"\0\0"
    abbrev += b"\0"
    head = struct.pack("<HBBI", version, 1, 8, 0) if version >= 5 else struct.pack("<HIB", version, 0, 8)
    info = struct.pack("<I", len(head) + len(die)) + head + die
    return elf64([(".debug_info", info), (".debug_abbrev", bytes(abbrev)), (".debug_str", b"\0")]
                 + list(extra))


def data_files():
    with tempfile.TemporaryDirectory() as tmp:
        bin_path = os.path.join(tmp, "fw.bin")
        head_path = os.path.join(tmp, "head.bin")
        subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", FIRMWARE, bin_path], check=True)
        with open(bin_path, "rb") as f, open(head_path, "wb") as g:
            g.write(f.read()[:48])
        runs = [
            ("hex/seeds/firmware.hex", [FIRMWARE, "-O", "ihex"]),
            ("hex/seeds/segment.hex", ["-I", "binary", head_path, "-O", "ihex",
                                       "--change-addresses", "0x10000"]),
            ("srec/seeds/firmware.srec", [FIRMWARE, "-O", "srec"]),
            ("srec/seeds/s1.srec", ["-I", "binary", head_path, "-O", "srec",
                                    "--change-addresses", "0x100"]),
            ("srec/seeds/s2.srec", ["-I", "binary", head_path, "-O", "srec",
                                    "--change-addresses", "0x10000"]),
            ("srec/seeds/s3.srec", ["-I", "binary", head_path, "-O", "srec", "--srec-forceS3",
                                    "--srec-len", "7", "--change-addresses", "0x8000000"]),
        ]
        for rel, args in runs:
            out = os.path.join(tmp, "out")
            src = [a for a in args if a in (FIRMWARE, head_path)]
            rest = [a for a in args if a not in src]
            subprocess.run(["arm-none-eabi-objcopy"] + rest + src + [out], check=True)
            with open(out, "rb") as f:
                write(rel, f.read())


def lzma_inputs():
    text = b"Samples of a trace ring, " * 8 + bytes(range(64))
    packed = subprocess.run(["xz", "--format=lzma", "-c"], input=text, check=True,
                            stdout=subprocess.PIPE).stdout
    # The stream xz writes says "size unknown"; the decoder wants the size.
    packed = packed[:5] + struct.pack("<Q", len(text)) + packed[13:]
    write("lzma/seeds/decode_pieces", b"\x0e" + packed)    # even: decode, 8-byte pieces
    write("lzma/seeds/roundtrip_text", b"\x01\x03\x0a\x85" + text)
    write("lzma/seeds/roundtrip_empty", b"\x01\x00\x00\x00")


def section(magic, fields, data):
    rest = b"".join(struct.pack("<Q" if n == 8 else "<I", v) for v, n in fields) + data
    return struct.pack("<QQ", magic, len(rest)) + rest


INSTSTAT_MAGIC = 0xCBC123CDA32102AB
ITRACE_MAGIC = 0xCB43CDDD93231053
SNAPSHOT_FILE_MAGIC = 0xC6F2A1254ABCDBCD
SNAPSHOT_SETUP_MAGIC = 0xCFBD1334CABC62AD
SNAPSHOT_LOG_MAGIC = 0xCFBD1254CABC62AD
SNAPSHOT_TARGET_MAGIC = 0xCFABCD125462ABCD


def snapshot_inputs():
    records = b"".join(struct.pack("<Q", i * 3) for i in range(6))
    chunk = section(CHUNKBUF_MAGIC, [(6, 8), (8, 4)], records)
    ring = section(FIFO_MAGIC, [(16, 8), (24, 8), (4, 8), (0, 4), (4, 4)], bytes(range(16)))
    write("snapshot/seeds/two_sections", bytes([7 << 1]) + chunk + ring)
    # A full ring of 2^44 bytes; the stream's header (flag bit 0) claims 2^62 content bytes.
    size = 1 << 44
    rng = random.Random(1)
    head = section(FIFO_MAGIC, [(size, 8), (size, 8), (8, 8), (0, 4), (8, 4)], b"")
    head = head[:8] + struct.pack("<Q", 32 + size) + head[16:]
    write("snapshot/crashes/fifo_claimed_size", b"\x01" + head + rng.randbytes(4096))
    # Counter sections: stamp, two segments (n, address, n counters); flag bit 5 picks the
    # 64-bit variant, whose second segment lies above 4 GiB.
    segs = [(3, 0x08000000), (2, 0x1_0000_0100)]
    body = b"".join(struct.pack("<QQ", n, a) + b"".join(struct.pack("<Q", a + i) for i in range(n))
                    for n, a in segs)
    stats = section(INSTSTAT_MAGIC, [(5, 8), (len(segs), 4)], body)
    write("snapshot/seeds/counters_32", bytes([0]) + stats)
    write("snapshot/seeds/counters_64", bytes([1 << 5]) + chunk + stats)
    # An instruction trace: boundaries, block values, addresses, time stamps (cycles, index in
    # the batch, batch position).
    def records(fmt, values):
        return b"".join(struct.pack(fmt, *v) if isinstance(v, tuple) else struct.pack(fmt, v)
                        for v in values)

    parts = [(8, records("<Q", [2, 6])), (4, records("<i", [7, -1])),
             (8, records("<Q", range(0x8000, 0x8006))),
             (16, records("<QII", [(900, 1, 0), (400, 1, 2), (100, 2, 2)]))]
    body = b"".join(section(CHUNKBUF_MAGIC, [(len(r) // size, 8), (size, 4)], r)
                    for size, r in parts)
    trace = struct.pack("<QQ", ITRACE_MAGIC, len(body)) + body
    write("snapshot/seeds/trace", bytes([0]) + trace)
    # Whole snapshot files: every section in order, and one whose item claims more bytes than
    # the file holds (once allocated before anything was read).
    producer = b"Producer:       \tTavio V3.30b\nData size:      \t1 KB"
    head = struct.pack("<QI", SNAPSHOT_FILE_MAGIC, len(producer)) + producer
    setup = b"a;b[2]"
    logs = b"".join(struct.pack("<QI", SNAPSHOT_LOG_MAGIC, len(t)) + t
                    for t in (b"one\ntwo\n", b"hello\n"))
    items = [(1, 0x20000000, bytes(range(40))), (4, 15, struct.pack("<Q", 0x20001000))]
    target = struct.pack("<QQI", SNAPSHOT_TARGET_MAGIC,
                         4 + sum(24 + len(d) for _, _, d in items), len(items))
    target += b"".join(struct.pack("<QQQ", f, a, len(d)) + d for f, a, d in items)
    whole = (head + trace + stats + stats + ring
             + struct.pack("<QQI", SNAPSHOT_SETUP_MAGIC, len(setup), len(setup)) + setup
             + ring + logs + target + struct.pack("<Q", 0))
    write("snapshot/seeds/snapshot_file", bytes([0]) + whole)
    big = struct.pack("<QQI", SNAPSHOT_TARGET_MAGIC, 28, 1) + struct.pack("<QQQ", 1, 0, 900000000)
    write("snapshot/seeds/item_claimed_size", bytes([0]) + head + big + b"abcd")


EXPR_TEXTS = {
    "assign": "a = b",
    "cast": "(char*)p + (unsigned long int *)q",
    "prefix": "-5 * ~x + !y - -z",
    "file_scope": "main.c::x + my-file.c::y",
    "compare": "x <= 3 && y >= 1e5 || z != 10u << 10UL",
    "members": "sizeof(int) * p->next[2].x + s.a[i][j]",
    "type_qualified": "static const volatile unsigned long int * const [2][3]",
    "type_alias": "ULONG",
    "type_arrays": "struct point *[4][5]",
    "type_brackets": "int" + "[2]" * 11,
    "type_pointers": "char ***",
    "type_huge": "long long[4294967296][4294967296][16]",
}


def expr_inputs():
    for i, (name, text) in enumerate(sorted(EXPR_TEXTS.items())):
        flags = (i % 2) | ((5 + i) << 1)  # both file classes, base-type codes around int
        write("expr/seeds/" + name, bytes([flags]) + text.encode())


CONSOLE_LINES = {
    "call_form": 'file.load("a.elf", 0x20000000)',
    "word_form": "  File.Open \"a.elf\"",
    "constant": 'Debug.SetResetMode "Reset & Halt"',
    "alias": 'View.Source "m.c:12:3"',
    "quotes": 'Show.Source "a^b, \\"c\\""',
    "unknown": "Debug.Halt 1 2 3 ; ?",
}


def console_inputs():
    for name, line in sorted(CONSOLE_LINES.items()):
        write("console/seeds/" + name, line.encode())
    write("console/crashes/void_argument", b"Debug.Halt(void)")


def array_type_cycle():
    """The firmware fixture's first two array types of its first unit made each other's element
    type: their DW_AT_type values (DW_FORM_ref4, unit-relative) swapped for the other's offset,
    found by readelf."""
    dump = subprocess.run(["readelf", "--debug-dump=info", FIRMWARE], check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    sections = subprocess.run(["readelf", "-SW", FIRMWARE], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
    info_offset = int(re.search(r"\.debug_info\s+PROGBITS\s+\S+\s+(\S+)", sections).group(1), 16)
    arrays = []  # (DIE offset, DW_AT_type attribute offset, width)
    lines = dump.splitlines()
    for i, line in enumerate(lines):
        if "Compilation Unit @ offset" in line and arrays:
            break
        m = re.match(r"\s*<1><([0-9a-f]+)>: .*\(DW_TAG_array_type\)", line)
        if not m:
            continue
        attrs = [re.match(r"\s*<([0-9a-f]+)>\s+(DW_AT_\w+)", l) for l in lines[i + 1:i + 4]]
        at = [int(a.group(1), 16) for a in attrs if a]
        names = [a.group(2) for a in attrs if a]
        k = names.index("DW_AT_type")
        arrays.append((int(m.group(1), 16), at[k], at[k + 1] - at[k]))
    (a, a_attr, a_width), (b, b_attr, b_width) = arrays[:2]
    assert a_width == b_width == 4
    unit = int(re.search(r"Compilation Unit @ offset (?:0x)?([0-9a-f]+):", dump).group(1), 16)
    with open(FIRMWARE, "rb") as f:
        data = bytearray(f.read())
    data[info_offset + a_attr:info_offset + a_attr + 4] = struct.pack("<I", b - unit)
    data[info_offset + b_attr:info_offset + b_attr + 4] = struct.pack("<I", a - unit)
    for target in ("symdb_open", "elf_open"):
        write(target + "/crashes/array_type_cycle", bytes(data))


def dwarf_crashes():
    index_forms = [(DW_AT_addr_base, DW_FORM_addrx), (DW_AT_str_offsets_base, DW_FORM_strx1),
                   (DW_AT_loclists_base, DW_FORM_loclistx), (DW_AT_rnglists_base, DW_FORM_rnglistx),
                   (DW_AT_low_pc, DW_FORM_addrx), (DW_AT_name, DW_FORM_strx1),
                   (DW_AT_location, DW_FORM_loclistx), (DW_AT_ranges, DW_FORM_rnglistx)]
    die = uleb(1) + uleb(0) + b"\0" + uleb(0) + uleb(0) + uleb(1) + b"\x01" + uleb(1) + uleb(1)
    write("dwarf_info/crashes/unit_base_in_index_form",
          dwarf_elf(5, [(1, DW_TAG_compile_unit, 0, index_forms)], die,
                    [(".debug_addr", bytes(8)), (".debug_str_offsets", bytes(8))]))
    abbrevs = [(1, DW_TAG_compile_unit, 1, []), (2, DW_TAG_variable, 0, [(DW_AT_location, DW_FORM_block1)])]
    write("dwarf_lists/crashes/empty_location_block",
          dwarf_elf(4, abbrevs, uleb(1) + uleb(2) + uleb(0) + uleb(0)))


# DW_OP codes of the location expression seeds
OP = dict(addr=0x03, deref=0x06, const1s=0x09, dup=0x12, drop=0x13, over=0x14, swap=0x16,
          rot=0x17, div=0x1B, minus=0x1C, neg=0x1F, plus=0x22, plus_uconst=0x23, bra=0x28,
          skip=0x2F, lit0=0x30, lit1=0x31, lit5=0x35, reg0=0x50, reg3=0x53, reg4=0x54,
          breg1=0x71, breg6=0x76, breg13=0x7D, regx=0x90, fbreg=0x91, piece=0x93,
          call_frame_cfa=0x9C, bit_piece=0x9D, implicit_value=0x9E, stack_value=0x9F,
          entry_value=0xA3)


def sleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        done = (v == 0 and not b & 0x40) or (v == -1 and b & 0x40)
        out.append(b | (0 if done else 0x80))
        if done:
            return bytes(out)


def ops(*items):
    """Operation names and their operand bytes, in order."""
    return b"".join(bytes([OP[i]]) if isinstance(i, str) else bytes(i) for i in items)


LOC_EXPRS = {
    "fbreg_deref_neg": ops("fbreg", sleb(-8), "deref", "neg", "stack_value"),
    "breg_stack_value": ops("breg1", sleb(-1), "stack_value"),
    "entry_value_plus": ops("entry_value", uleb(1), "reg0", "plus_uconst", uleb(1), "stack_value"),
    "pieces_split": ops("fbreg", sleb(-44), "piece", uleb(4), "reg3", "piece", uleb(4),
                        "piece", uleb(4)),
    "register_pair": ops("reg0", "piece", uleb(4), "reg4", "piece", uleb(4)),
    "implicit_bits": ops("implicit_value", uleb(2), b"\x34\x12", "piece", uleb(2), "regx",
                         uleb(40), "bit_piece", uleb(3), uleb(5)),
    "loop": ops("lit0", "lit5", "dup", "rot", "plus", "swap", "lit1", "minus", "dup", "bra",
                struct.pack("<h", -10), "drop", "stack_value"),
    "endless": ops("skip", struct.pack("<h", -3)),
    "underflow": ops("lit1", "plus", "div"),
    "div_zero": ops("lit1", "lit0", "div", "stack_value"),
    "cfa_address": ops("call_frame_cfa", "addr", struct.pack("<I", 0x20000000), "over", "drop",
                       "plus"),
}


def loceval_inputs():
    for i, (name, expr) in enumerate(sorted(LOC_EXPRS.items())):
        write("loceval/seeds/" + name, bytes([i % 2 if name != "cfa_address" else 0]) + expr)


SOURCE_TEXTS = {
    "open_comment": b"int a; /* open\n still\n",
    "open_literals": b"char *s = \"abc\\\"\nchar c = 'x\n'\\'' \"",
    "nul_bytes": b"int\0a = 1; // \0 c\n\0/*\0*/\n",
    "invalid_utf8": b"int \xff\xfe = \xc3; /* \xe2\x82 */\n",
    "line_endings": b"a /* b\r\nc */ d\re\r\n\r\n",
    "utf16_bom": "int x; // \u00e9\u4e2d\n".encode("utf-16"),
    "non_latin1": "int \u4e2d = 1; /* \u00e9 */ \"\U0001f600\"\n".encode(),
    "directives": b"#include <a.h>\n#  define X 1\n#ifdef Y\n#endif// x\n#bogus\n;x\n",
}


DESCRIPTORS = {
    "column": b"\0main.c:120:7",
    "drive": b"\0C:/work/src/main.c:88:3",
    "scoped": b"\0src/ns::util.cpp:10",
    "file_number": b"\x017:30",
    "bad_line": b"\0main.c:abc",
    "bad_column": b"\0main.c:1:x",
    "address": b"\x010x8000100",
    "octal": b"\0 0x10:010 ",
}


def syntax_inputs():
    for name, text in SOURCE_TEXTS.items():
        write("syntax/seeds/" + name, text)
    for name, text in DESCRIPTORS.items():
        write("srcloc/seeds/" + name, text)


JS_ERRORS = [
    "a === b;", "x = 1 y = 2", "'\\x4'", "caf\u00e9 = 1;", "'abc", "'ab\ncd'", "'ab\\",
    "for (var a, b in o) ;", "return 1;", "switch (1) { default: ; default: ; }",
    "switch (1) { x; }", "x = ;", "throw 1;", "a = [1 2];", "a = {if: 1};", "o.default;",
    "x\n: 1;", "do x++; while (0);", "1 = 2;", "delete 1;", "1++;", "for (1 in o) ;", "break;",
    "while (0) { break nowhere; }", "a: { continue a; }", "(" * 300 + "1" + ")" * 300,
    "x = 1" + "+1" * 300, "{" * 300,
]


def js_eval_inputs():
    with open(os.path.join(ROOT, "tests", "js", "cases.txt"), encoding="utf-8") as f:
        rows = [l.split("\t")[0] for l in f.read().split("\n") if l and not l.startswith("#")]
    for i, text in enumerate(rows):
        write("js_eval/seeds/case_%03d.js" % i, text.replace("\u00b6", "\n").encode())
    for i, text in enumerate(JS_ERRORS):
        write("js_eval/seeds/error_%02d.js" % i, text.encode())
    # 50,000 nested function declarations (once a stack overflow in the parser)
    write("js_eval/seeds/nested_declarations.js",
          ("function f(){" * 50000 + "}" * 50000).encode())
    js_native_inputs()


# Every native, called on fitting and unfitting objects with missing, wrong-typed and huge
# arguments; each seed holds one native's calls.
JS_NATIVES = {
    "Object": ["Object", "({}).toString", "({}).toLocaleString", "({}).valueOf",
               "({}).hasOwnProperty", "({}).isPrototypeOf", "({}).propertyIsEnumerable"],
    "Function": ["Function", "Function.prototype.toString"],
    "Array": ["Array", "[].toString", "[].toLocaleString", "[].concat", "[].join", "[].pop",
              "[].push", "[].reverse", "[].shift", "[].slice", "[].sort"],
    "String": ["String", "String.fromCharCode"] + ["''." + m for m in (
        "toString valueOf charAt charCodeAt concat indexOf lastIndexOf localeCompare match "
        "replace search slice split substring toLowerCase toLocaleLowerCase toUpperCase "
        "toLocaleUpperCase trim").split()],
    "Number": ["Number", "(1).toString", "(1).toFixed", "(1).valueOf", "Boolean",
               "true.toString", "true.valueOf"],
    "Math": ["Math." + m for m in (
        "abs acos asin atan atan2 ceil cos exp floor log max min pow random round sin sqrt "
        "tan").split()],
    "Date": ["Date"] + ["Date.prototype." + m for m in (
        "toString toDateString toTimeString toLocaleString toLocaleDateString "
        "toLocaleTimeString valueOf getTime getFullYear getUTCFullYear getMonth getUTCMonth "
        "getDate getUTCDate getDay getUTCDay getHours getUTCHours getMinutes getUTCMinutes "
        "getSeconds getUTCSeconds getMilliseconds getUTCMilliseconds getTimezoneOffset setTime "
        "setMilliseconds setUTCMilliseconds setSeconds setUTCSeconds setMinutes setUTCMinutes "
        "setHours setUTCHours setDate setUTCDate setMonth setUTCMonth setFullYear "
        "setUTCFullYear toUTCString").split()],
}
JS_NATIVE_ARGS = ["", "undefined", "null", "'x', {}", "[], 'a', true", "1e300, -1e300, NaN",
                  "4294967295, -2147483649, 0.5", "Infinity, -Infinity", "function () {}"]
# A this of each family's own kind, then others; there is no try statement, so each seed
# holds one native and runs its calls until the first error.
JS_NATIVE_SELF = {"Object": "{}", "Function": "{}", "Array": "[1, , 3]",
                  "String": "new String('ab')", "Number": "new Number(2)", "Math": "Math",
                  "Date": "new Date()"}
JS_NATIVE_SELVES = ["{}", "[1, , 3]", "new String('ab')", "new Number(2)", "new Date()",
                    "Array(70000)", "Math"]


def js_native_inputs():
    for family, calls in sorted(JS_NATIVES.items()):
        for n, call in enumerate(calls):
            lines = ["var o = %s; o.f = %s;" % (JS_NATIVE_SELF[family], call)]
            lines += ["o.f(%s);" % args for args in JS_NATIVE_ARGS]
            for self in JS_NATIVE_SELVES:
                lines.append("o = %s; o.f = %s; o.f(7, 'y');" % (self, call))
            lines += ["new (%s)(%s);" % (call, args) for args in JS_NATIVE_ARGS]
            write("js_eval/seeds/native_%s_%02d.js" % (family.lower(), n),
                  "\n".join(lines).encode())


def semihost_input(requests, ram):
    """Requests (operation, block offset into RAM), then the RAM bytes."""
    head = bytes([len(requests) - 1])
    for op, block in requests:
        head += struct.pack("<BH", op, block)
    return head + ram


def semihost_inputs():
    base = 0x20000000
    text = b"hello, target\n\0"
    ram = bytearray(0x200)
    ram[0x100:0x100 + len(text)] = text
    ram[0x180:0x184] = b":tt\0"
    # blocks at 0x00 (write: handle, buffer, length), 0x10 (open), 0x20 (read),
    # 0x30 (command line), 0x40 (SYS_WRITEF: format, argument block)
    ram[0x00:0x0C] = struct.pack("<III", 0xFFFFFF00, base + 0x100, len(text) - 1)
    ram[0x10:0x1C] = struct.pack("<III", base + 0x180, 4, 3)
    ram[0x20:0x2C] = struct.pack("<III", 0xFFFFFF00, base + 0x1C0, 16)
    ram[0x30:0x38] = struct.pack("<II", base + 0x1C0, 32)
    fmt = b"%*d|%.*s|%-*x\n\0"
    ram[0x140:0x140 + len(fmt)] = fmt
    ram[0x40:0x48] = struct.pack("<II", base + 0x140, base + 0x50)
    ram[0x50:0x68] = struct.pack("<iiiIiI", -2147483648, 7, 2147483647, base + 0x100, -1, 0xBEEF)
    ram = bytes(ram)
    write("semihost/seeds/terminal_output.bin",
          semihost_input([(0x04, 0x100), (0x03, 0x100), (0x05, 0x00), (0x01, 0x10)], ram))
    write("semihost/seeds/command_line_and_clocks.bin",
          semihost_input([(0x15, 0x30), (0x10, 0), (0x11, 0), (0x30, 0x30), (0x31, 0),
                          (0x16, 0x30), (0x13, 0)], ram))
    write("semihost/seeds/input_requests.bin",
          semihost_input([(0x06, 0x20), (0x07, 0), (0x07, 0), (0x06, 0x20), (0x09, 0x00)], ram))
    write("semihost/seeds/denied_file_requests.bin",
          semihost_input([(0x01, 0x100), (0x0E, 0x30), (0x0F, 0x10), (0x12, 0x30), (0x0D, 0x10),
                          (0x02, 0x00), (0x0A, 0x00), (0x0C, 0x00)], ram))
    write("semihost/seeds/writef_extreme_widths.bin",
          semihost_input([(0x40, 0x40), (0x40, 0x1FC), (0x18, 0)], ram))
    write("semihost/seeds/blocks_past_ram.bin",
          semihost_input([(0x05, 0x1FC), (0x06, 0xFFFF), (0x15, 0x1FE), (0x99, 0)], ram))


if __name__ == "__main__":
    data_files()
    lzma_inputs()
    snapshot_inputs()
    expr_inputs()
    console_inputs()
    dwarf_crashes()
    array_type_cycle()
    loceval_inputs()
    syntax_inputs()
    js_eval_inputs()
    semihost_inputs()
