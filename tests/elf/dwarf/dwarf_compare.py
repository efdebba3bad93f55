#!/usr/bin/env python3
"""Sets the DWARF library's view of a file (ydump) beside readelf and llvm-dwarfdump-14 and fails
on any difference that the known-differences file does not list.

    dwarf_compare.py MODE YDUMP LLVM_DWARFDUMP READELF FILE KNOWN_DIFFERENCES

MODE units: "ydump units" beside the unit headers of readelf --debug-dump=info (offset,
version, unit type, 0 before DWARF 5, and address size).

MODE dies: "ydump dies" beside llvm-dwarfdump -v --debug-info, brought into ydump's format (see tools/ydump/ydump_dwarf.cpp):
DIE lines "OFFSET TAG [*] [parent=OFFSET]" without NULL entries, attribute lines "ATTR FORM
VALUE". Where llvm-dwarfdump shows a value only as its meaning (an enumeration name, a file
name for a file index, decoded expression operations), the raw value comes from readelf
--debug-dump=info for the same DIE and attribute. A difference line is "FILE < line" (the
reference only) or "FILE > line" (ydump only); lines of the known-differences file that start
with "#" are comments.
"""
import difflib
import os
import re
import subprocess
import sys

DIE_RE = re.compile(r'^0x([0-9a-f]+):\s+(DW_TAG_\w+|NULL)(?: \[\d+\])?\s*(\*)?\s*(?:\(0x([0-9a-f]+)\))?')
ATTR_RE = re.compile(r'^\s+(DW_AT_\w+) \[(DW_FORM_\w+)\]\s+\((.*)$')
RE_DIE_RE = re.compile(r'^\s*<\d+><([0-9a-f]+)>: Abbrev Number: [1-9]')
RE_ATTR_RE = re.compile(r'^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s*(.*)$')
QUOTED_RE = re.compile(r'"((?:[^"\\]|\\.)*)"')

INT_FORMS = {'DW_FORM_data1', 'DW_FORM_data2', 'DW_FORM_data4', 'DW_FORM_data8',
             'DW_FORM_udata', 'DW_FORM_sdata', 'DW_FORM_implicit_const', 'DW_FORM_flag',
             'DW_FORM_sec_offset', 'DW_FORM_strp_sup', 'DW_FORM_ref_sup4', 'DW_FORM_ref_sup8'}
BLOCK_FORMS = {'DW_FORM_block1', 'DW_FORM_block2', 'DW_FORM_block4', 'DW_FORM_block',
               'DW_FORM_exprloc'}
REF_FORMS = {'DW_FORM_ref1', 'DW_FORM_ref2', 'DW_FORM_ref4', 'DW_FORM_ref8',
             'DW_FORM_ref_udata'}


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace')


def readelf_values(text):
    """(DIE offset, attribute, occurrence) -> raw value text of readelf."""
    values, die, seen = {}, None, {}
    for line in text.splitlines():
        m = RE_DIE_RE.match(line)
        if m:
            die, seen = int(m.group(1), 16), {}
            continue
        m = RE_ATTR_RE.match(line)
        if m and die is not None:
            n = seen.get(m.group(1), 0)
            seen[m.group(1)] = n + 1
            values[(die, m.group(1), n)] = m.group(2)
    return values


def raw_from_readelf(raw, form):
    """readelf's raw value in ydump's format: block bytes, or the leading number."""
    raw = re.sub(r'^\((?:DW_FORM_)?[a-z0-9_]+\)\s*', '', raw)  # the form that --wide shows
    m = re.match(r'(\d+) byte block: ((?:[0-9a-f]+ ?)*)', raw)
    if m:
        return 'bytes:' + ''.join(' %02x' % int(b, 16) for b in m.group(2).split())
    token = raw.split()[0] if raw.split() else raw
    try:
        value = int(token, 0)
    except ValueError:
        return None
    if form in ('DW_FORM_sdata', 'DW_FORM_implicit_const') and value >= 1 << 63:
        value -= 1 << 64
    return str(value)


def first_number(value):
    m = re.match(r'\s*(-?(?:0x[0-9a-f]+|\d+))\b', value)
    return int(m.group(1), 0) if m else None


def llvm_value(form, value):
    """llvm-dwarfdump's value in ydump's format; None when only its meaning is shown."""
    if form == 'DW_FORM_flag_present':
        return value.strip()
    if form == 'DW_FORM_addr' or form == 'DW_FORM_ref_addr':
        n = first_number(value)
        return None if n is None else hex(n)
    if form in REF_FORMS:
        m = re.search(r'\{0x([0-9a-f]+)\}', value)
        return '0x%x' % int(m.group(1), 16) if m else None
    if form.startswith('DW_FORM_addrx'):
        m = re.match(r'indexed \(([0-9a-f]+)\) address = 0x([0-9a-f]+)', value)
        return 'index=%d 0x%x' % (int(m.group(1), 16), int(m.group(2), 16)) if m else None
    if form in ('DW_FORM_loclistx', 'DW_FORM_rnglistx'):
        m = re.match(r'indexed \(0x([0-9a-f]+)\)', value)
        return 'index=%d' % int(m.group(1), 16) if m else None
    if form == 'DW_FORM_string':
        m = QUOTED_RE.search(value)
        return '"%s"' % m.group(1) if m else None
    if form in ('DW_FORM_strp', 'DW_FORM_line_strp'):
        m = re.match(r'\s*(\.debug_\w+)\[0x([0-9a-f]+)\] = "(.*)"\)?\s*$', value, re.S)
        return '%s[0x%x] "%s"' % (m.group(1), int(m.group(2), 16), m.group(3)) if m else None
    if form.startswith('DW_FORM_strx'):
        m = re.match(r'indexed \(([0-9a-f]+)\) string = "(.*)"\)?\s*$', value, re.S)
        return 'index=%d "%s"' % (int(m.group(1), 16), m.group(2)) if m else None
    if form in INT_FORMS:
        if value.lstrip().startswith('"') or re.match(r'\s*[A-Za-z_]', value):
            return None  # an enumeration name or a file name
        n = first_number(value)
        if n is None:
            return None
        if n < 0 or form in ('DW_FORM_sdata', 'DW_FORM_implicit_const'):
            return str(n)
        return str(n)
    if form in BLOCK_FORMS:
        m = re.match(r'<0x[0-9a-f]+>((?: [0-9a-f]{2})*)', value)
        return 'bytes:' + m.group(1) if m else None  # decoded operations: from readelf
    return value.strip()


def strip_value(text):
    """The value text of an attribute line: up to the parenthesis that closes it."""
    depth, out, in_str = 1, [], False
    i = 0
    while i < len(text):
        c = text[i]
        if in_str:
            if c == '\\':
                out.append(text[i:i + 2])
                i += 2
                continue
            if c == '"':
                in_str = False
        elif c == '"':
            in_str = True
        elif c == '(':
            depth += 1
        elif c == ')':
            depth -= 1
            if depth == 0:
                return ''.join(out), True
        out.append(c)
        i += 1
    return ''.join(out), False


def reference_lines(llvm_text, raw):
    lines, die, seen = [], None, {}
    pending = None  # (attr, form, value so far) of a value that spans lines
    for line in llvm_text.splitlines():
        if pending is not None:
            attr, form, text = pending
            value, done = strip_value(line)
            text += '\n' + value
            if not done:
                pending = (attr, form, text)
                continue
            pending = None
            lines.append(attr_line(die, seen, raw, attr, form, text))
            continue
        m = DIE_RE.match(line)
        if m:
            if m.group(2) == 'NULL':
                continue
            die, seen = int(m.group(1), 16), {}
            text = '0x%x %s%s' % (die, m.group(2), ' *' if m.group(3) else '')
            if m.group(4):
                text += ' parent=0x%x' % int(m.group(4), 16)
            lines.append(text)
            continue
        m = ATTR_RE.match(line)
        if m and die is not None:
            value, done = strip_value(m.group(3))
            if not done:
                pending = (m.group(1), m.group(2), value)
                continue
            lines.append(attr_line(die, seen, raw, m.group(1), m.group(2), value))
    return lines


def attr_line(die, seen, raw, attr, form, value):
    n = seen.get(attr, 0)
    seen[attr] = n + 1
    text = llvm_value(form, value)
    if text is None and (die, attr, n) in raw:
        text = raw_from_readelf(raw[(die, attr, n)], form)
    if text is None:
        text = 'llvm:' + ' '.join(value.split())
    return '  %s %s %s' % (attr, form, text)


def keyed(lines):
    """Attribute lines prefixed with their DIE's offset, so that each line stands alone."""
    out, die = [], '?'
    for line in lines:
        if line.startswith('  '):
            out.append('%s %s' % (die, line.strip()))
        else:
            die = line.split()[0]
            out.append(line)
    return out


def unit_lines(readelf_text):
    """One line per unit header of readelf: OFFSET VERSION UNITTYPE ADDRSIZE."""
    lines, unit = [], None
    for line in readelf_text.splitlines():
        m = re.match(r'\s*Compilation Unit @ offset (0x[0-9a-f]+|\d+):', line)
        if m:
            if unit:
                lines.append('%s %s %s %s' % tuple(unit))
            unit = [hex(int(m.group(1), 0)), '?', '0', '?']
            continue
        m = re.match(r'\s*(Version|Unit Type|Pointer Size):\s+(.*)$', line)
        if m and unit:
            if m.group(1) == 'Version':
                unit[1] = m.group(2).split()[0]
            elif m.group(1) == 'Unit Type':
                unit[2] = re.search(r'\((\d+)\)', m.group(2)).group(1)
            else:
                unit[3] = m.group(2).split()[0]
    if unit:
        lines.append('%s %s %s %s' % tuple(unit))
    return lines


def main():
    mode, ydump, llvm, readelf, path, known_path = sys.argv[1:7]
    name = os.path.basename(path)
    if mode == 'units':
        ref = unit_lines(run([readelf, '--debug-dump=info', path]))
    else:
        raw = readelf_values(run([readelf, '--debug-dump=info', '--wide', path]))
        ref = reference_lines(run([llvm, '-v', '--debug-info', path]), raw)
    ours = run([ydump, mode, path]).splitlines()
    known = set()
    with open(known_path) as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                known.add(line)
    ref, ours = keyed(ref), keyed(ours)
    diffs = []
    name = '%s %s' % (name, mode)
    matcher = difflib.SequenceMatcher(None, ref, ours, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag != 'equal':
            diffs += ['%s < %s' % (name, l) for l in ref[i1:i2]]
            diffs += ['%s > %s' % (name, l) for l in ours[j1:j2]]
    new = [d for d in diffs if d not in known]
    for d in new:
        print(d)
    print('%s: %d lines, %d differences, %d not known' % (name, len(ours), len(diffs), len(new)))
    return 1 if new else 0


if __name__ == '__main__':
    sys.exit(main())
