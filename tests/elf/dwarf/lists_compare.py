#!/usr/bin/env python3
"""Sets the DWARF library's range lists, location lists and macros (ydump) beside readelf and
llvm-dwarfdump-14 and fails on any difference that the known-differences file does not list.

    lists_compare.py MODE YDUMP READELF LLVM_DWARFDUMP FILE KNOWN_DIFFERENCES

Both sides are brought into one line format per entry, "LIST ENTRY", where LIST is the
section offset at which the list starts (a DW_FORM_rnglistx or DW_FORM_loclistx reference,
which names an entry of the offsets array, is followed to its list), then compared line by
line. Numbers are hex with "0x".

MODE ranges: every range list that DW_AT_ranges names. ".debug_ranges" beside readelf
--debug-dump=Ranges, as absolute ranges ("LIST BEGIN END"), base-address entries
("LIST base ADDRESS") and list ends; ".debug_rnglists" beside llvm-dwarfdump -v
--debug-rnglists entry by entry: "pair A B" for an offset pair as stored, "range BEGIN END"
for an absolute range, "base ADDRESS", "end".

MODE loclists: every location list beside readelf --debug-dump=loc: "LIST BEGIN END
OPERATIONS" with absolute ranges; an operation is its name and its numeric operands (register
names dropped), an entry value its nested operations. Base-address entries and list ends are
left out (readelf shows the ranges they give). MODE loclists-llvm: the same beside the lists
that llvm-dwarfdump --debug-info resolves under each location attribute (for producers whose
base addresses readelf does not resolve).

MODE macros: every macro entry of every unit beside readelf --debug-dump=macro (MODE
macros-llvm: llvm-dwarfdump --debug-macro, which resolves DW_MACRO_define_strx through
".debug_str_offsets" where readelf does not): "TYPE LINE FILE TEXT" for the define and undef
forms, "start_file LINE FILE", "end_file FILE", "import OFFSET FILE"; FILE is the file index in
force, which the reference side derives from the start-file and end-file entries.

A difference line is "FILE MODE < line" (the reference only) or "FILE MODE > line" (ydump
only); lines of the known-differences file that start with "#" are comments.
"""
import difflib
import os
import re
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace')


def hx(value):
    return '%#x' % value


# ---- Location expressions ------------------------------------------------------------------

READELF_REG = re.compile(r'\((?:[a-z][a-z0-9_]*)\)')
LLVM_REG = re.compile(r'\b[A-Z][A-Z0-9]*\b')
NUMBER = re.compile(r'[-+]?(?:0x[0-9a-fA-F]+|\d+)')


def split_top(text, sep):
    """Splits at separators outside parentheses."""
    parts, depth, cur = [], 0, ''
    for ch in text:
        depth += ch == '('
        depth -= ch == ')'
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ''
        else:
            cur += ch
    parts.append(cur)
    return [p.strip() for p in parts if p.strip()]


def norm_op(text, style):
    m = re.match(r'(DW_OP_\w+):?(.*)$', text.strip())
    if not m:
        return text.strip()
    name, rest = m.group(1), m.group(2)
    nested = re.search(r'\((.*)\)\s*$', rest)
    if nested and 'DW_OP_' in nested.group(1):
        return '%s (%s)' % (name, norm_expr(nested.group(1), style))
    rest = READELF_REG.sub(' ', rest) if style == 'readelf' else rest
    rest = LLVM_REG.sub(' ', rest) if style == 'llvm' else rest
    if name == 'DW_OP_addr':  # readelf prints the address in hex without "0x"
        token = rest.split()[0] if rest.split() else '0'
        return '%s %s' % (name, hx(int(token, 16)))
    values = [int(n, 0) for n in NUMBER.findall(rest.replace('<', ' ').replace('>', ' '))]
    if name in ('DW_OP_addrx', 'DW_OP_constx', 'DW_OP_GNU_addr_index',
                'DW_OP_GNU_const_index'):
        values = values[:1]  # the references show the index only
    return ' '.join([name] + [str(v) for v in values])


def norm_expr(text, style):
    sep = ',' if style == 'llvm' else ';'
    ops = [norm_op(op, style) for op in split_top(text, sep)]
    return '; '.join(ops) if ops else '-'


# ---- Offsets arrays of DWARF 5 list contributions -------------------------------------------

def llvm_offset_arrays(text):
    """Offsets-array position -> list start, from llvm-dwarfdump -v --debug-*lists."""
    starts, header, index, in_array = {}, None, 0, False
    for line in text.splitlines():
        m = re.match(r'^0x([0-9a-f]+): (?:range|locations) list header:', line)
        if m:
            header, index, in_array = int(m.group(1), 16), 0, False
            continue
        if line.startswith('offsets: ['):
            in_array = True
            continue
        if in_array:
            m = re.match(r'^0x[0-9a-f]+ => 0x([0-9a-f]+)', line)
            if m:
                starts[header + 12 + 4 * index] = int(m.group(1), 16)
                index += 1
            else:
                in_array = False
    return starts


# ---- ydump -----------------------------------------------------------------------------------

def ydump_ranges(text, starts):
    out = {}
    for line in text.splitlines():
        f = line.split()
        section, key, kind = f[0], starts.get(int(f[1], 16), int(f[1], 16)), f[2]
        v1, v2 = int(f[3], 16), int(f[4], 16)
        if section == '.debug_ranges':
            entry = {'base': 'base ' + hx(v2), 'end': 'end'}.get(kind)
            entry = entry or '%s %s' % (hx(int(f[5], 16)), hx(int(f[6], 16)))
        else:
            entry = {'pair': 'pair %s %s' % (hx(v1), hx(v2)),
                     'range': 'range %s %s' % (hx(v1), hx(v2)),
                     'base': 'base ' + hx(v2), 'end': 'end'}[kind]
        out.setdefault((section, key), []).append(entry)
    return out


def ydump_loclists(text, starts):
    out = {}
    for line in text.splitlines():
        f = line.split(' ', 4)
        key = starts.get(int(f[1], 16), int(f[1], 16))
        lst = out.setdefault(key, [])
        if f[2] in ('base', 'end'):
            continue
        lst.append('%s %s %s' % (hx(int(f[2], 16)), hx(int(f[3], 16)), norm_expr(f[4], 'ydump')))
    return out


def ydump_macros(text):
    out = []
    for line in text.splitlines():
        f = line.split(' ', 4)
        if f[0] == 'unit' or f[1] == 'end':
            continue
        kind = re.sub(r'^DW_MAC(?:RO|INFO)_', '', f[1])
        line_no, file_no = int(f[2]), int(f[3])
        if kind == 'start_file':
            out.append('start_file %d %d' % (line_no, file_no))
        elif kind == 'end_file':
            out.append('end_file %d' % file_no)
        elif kind.startswith('import'):
            out.append('%s %s %d' % (kind, hx(int(f[0], 16)), file_no))
        else:
            out.append('%s %d %d %s' % (kind, line_no, file_no, f[4] if len(f) > 4 else ''))
    return out


# ---- References ----------------------------------------------------------------------------------

def readelf_ranges(text):
    out = {}
    for line in text.splitlines():
        m = re.match(r'^\s+([0-9a-f]{8}) (.*)$', line)
        if not m:
            continue
        key, rest = int(m.group(1), 16), m.group(2).strip()
        lst = out.setdefault(('.debug_ranges', key), [])
        if rest.startswith('<End of list>'):
            lst.append('end')
            continue
        f = rest.split()
        if '(base address)' in rest:
            lst.append('base ' + hx(int(f[1], 16)))
        else:
            lst.append('%s %s' % (hx(int(f[0], 16)), hx(int(f[1], 16))))
    return out


def llvm_rnglists(text):
    out, cur = {}, None
    for line in text.splitlines():
        m = re.match(r'^0x([0-9a-f]+): \[(DW_RLE_\w+)\s*\]:?\s*(.*)$', line)
        if not m:
            continue
        off, kind, rest = int(m.group(1), 16), m.group(2), m.group(3)
        if cur is None:
            cur = out.setdefault(('.debug_rnglists', off), [])
        values = [int(v, 16) for v in re.findall(r'0x([0-9a-f]+)', rest)]
        if kind == 'DW_RLE_end_of_list':
            cur.append('end')
            cur = None
        elif kind.startswith('DW_RLE_base_address'):
            cur.append('base ' + hx(values[-1]))
        elif kind == 'DW_RLE_offset_pair':
            cur.append('pair %s %s' % (hx(values[0]), hx(values[1])))
        else:
            cur.append('range %s %s' % (hx(values[-2]), hx(values[-1])))
    return out


def readelf_loc(text):
    """List start -> entries, from readelf --debug-dump=loc."""
    out, cur, pending, starts, table = {}, None, None, {}, None
    for line in text.splitlines():
        m = re.match(r'^\s+Offset Entries starting at 0x([0-9a-f]+):', line)
        if m:
            table = int(m.group(1), 16)
            continue
        m = re.match(r'^\s+\[\s*(\d+)\] 0x([0-9a-f]+)$', line)
        if m and table is not None:
            starts[table + 4 * int(m.group(1))] = table + int(m.group(2), 16)
            continue
        if 'location view pair' in line:
            continue
        m = re.match(r'^\s{4}([0-9a-f]{8}) (.*)$', line)
        if m:
            off, rest = int(m.group(1), 16), m.group(2).strip()
            if cur is None:
                cur = out.setdefault(off, [])
            if rest.startswith('<End of list>'):
                cur = None
            elif 'views at' in rest:
                pending = cur
            elif '(base address)' not in rest:
                cur.append(loc_entry(rest))
            continue
        m = re.match(r'^\s{13}([0-9a-f]+ [0-9a-f]+ .*)$', line)
        if m and pending is not None:
            pending.append(loc_entry(m.group(1)))
            pending = None
    return out, starts


def loc_entry(rest):
    m = re.match(r'([0-9a-f]+) ([0-9a-f]+) (.*)$', rest)
    expr = re.sub(r'\s*\((?:start == end|start > end)\)\s*$', '', m.group(3).strip())
    if expr.startswith('(') and expr.endswith(')'):
        expr = expr[1:-1]
    return '%s %s %s' % (hx(int(m.group(1), 16)), hx(int(m.group(2), 16)),
                         norm_expr(expr, 'readelf'))


def llvm_loc_info(text):
    """List start -> entries, from the location attributes of llvm-dwarfdump --debug-info."""
    out, cur = {}, None
    for line in text.splitlines():
        m = re.search(r'loclist = 0x([0-9a-f]+):\s*$', line)
        if m:
            key = int(m.group(1), 16)
            cur = [] if key not in out else None
            if cur is not None:
                out[key] = cur
            continue
        m = re.match(r'^\s+\[0x([0-9a-f]+), 0x([0-9a-f]+)\): (.*?)(\))?$', line)
        if m and cur is not None:
            cur.append('%s %s %s' % (hx(int(m.group(1), 16)), hx(int(m.group(2), 16)),
                                     norm_expr(m.group(3), 'llvm')))
            if m.group(4):
                cur = None
        elif cur is not None and not m:
            cur = None
    return out


MACRO_RE = re.compile(r'^\s*DW_MAC(?:RO|INFO)_(\w+)(?:\s+-)?\s*(.*)$')


def ref_macros(text):
    out, stack = [], [-1]
    for line in text.splitlines():
        if re.match(r'^\s+Offset:\s|^0x[0-9a-f]+:$', line):
            stack = [-1]  # a unit header
            continue
        m = MACRO_RE.match(line)
        if not m:
            continue
        kind, rest = m.group(1), m.group(2)
        if kind == 'start_file':
            n = [int(v) for v in re.findall(r'\d+', rest)]
            stack.append(n[1])
            out.append('start_file %d %d' % (n[0], n[1]))
        elif kind == 'end_file':
            out.append('end_file %d' % stack[-1])
            if len(stack) > 1:
                stack.pop()
        elif kind.startswith('import'):
            out.append('%s %s %d' % (kind, hx(int(re.findall(r'0x[0-9a-f]+', rest)[0], 16)),
                                     stack[-1]))
        else:
            mm = re.match(r'lineno\s*:\s*(\d+)\s+macro\s*:\s?(.*)$', rest)
            out.append('%s %s %d %s' % (kind, mm.group(1), stack[-1], mm.group(2)))
    return out


# ---- Comparison ------------------------------------------------------------------------------

def lines_of(lists):
    out = []
    for key in sorted(lists):
        name = hx(key[1]) if isinstance(key, tuple) else hx(key)
        out += ['%s %s' % (name, entry) for entry in lists[key]]
    return out


def build(mode, ydump, readelf, llvm, path):
    if mode == 'ranges':
        text = run([ydump, 'ranges', path])
        verbose = run([llvm, '-v', '--debug-rnglists', path])
        ours = ydump_ranges(text, llvm_offset_arrays(verbose))
        ref = {}
        if '.debug_ranges' in text:
            ref.update(readelf_ranges(run([readelf, '--debug-dump=Ranges', path])))
        if '.debug_rnglists' in text:
            ref.update(llvm_rnglists(verbose))
        return lines_of(ref), lines_of(ours)
    if mode in ('loclists', 'loclists-llvm'):
        text = run([ydump, 'loclists', path])
        if mode == 'loclists':
            ref, starts = readelf_loc(run([readelf, '--debug-dump=loc', path]))
        else:
            ref = llvm_loc_info(run([llvm, '--debug-info', path]))
            starts = llvm_offset_arrays(run([llvm, '-v', '--debug-loclists', path]))
        return lines_of(ref), lines_of(ydump_loclists(text, starts))
    if mode in ('macros', 'macros-llvm'):
        ours = ydump_macros(run([ydump, 'macros', path]))
        tool = [readelf, '--debug-dump=macro'] if mode == 'macros' else [llvm, '--debug-macro']
        return ref_macros(run(tool + [path])), ours
    raise SystemExit('unknown mode ' + mode)


def main():
    mode, ydump, readelf, llvm, path, known_path = sys.argv[1:7]
    ref, ours = build(mode, ydump, readelf, llvm, path)
    if not ours:
        print('ydump %s printed nothing for %s' % (mode, path))
        return 1
    name = os.path.basename(path)
    diffs = []
    for line in difflib.unified_diff(ref, ours, lineterm='', n=0):
        if line.startswith(('---', '+++', '@@')):
            continue
        diffs.append('%s %s %s %s' % (name, mode, '<' if line[0] == '-' else '>', line[1:]))
    known = set()
    with open(known_path) as f:
        known = {l.rstrip('\n') for l in f if l.strip() and not l.startswith('#')}
    unexpected = [d for d in diffs if d not in known]
    for d in unexpected:
        print(d)
    print('%s %s: %d entries, %d differences (%d known)'
          % (name, mode, len(ours), len(diffs), len(diffs) - len(unexpected)))
    return 1 if unexpected else 0


if __name__ == '__main__':
    sys.exit(main())
