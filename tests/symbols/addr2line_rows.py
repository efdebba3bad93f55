#!/usr/bin/env python3
"""Asks ydump addr2line for every row address of every line sequence of a file that lies in
its code (the sequence starts at or above the lowest function symbol; sequences of discarded
sections start at 0) and fails where it answers a line other than readelf's decoded table
under the statement rule (an address takes the last statement row at or before it in its own
sequence), "??:0", or "??" for the function inside a function symbol (or a name outside).
Prints the count of addresses checked.

    addr2line_rows.py YDUMP READELF FILE
"""
import os
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace')


def sequences(readelf, path):
    """The sequences of readelf's decoded table: lists of (file, line, address, statement);
    the end row of each is left out. A sequence also ends where the address goes back (the
    code of a dropped section set to 0) and with its unit."""
    seqs, cur = [], []
    for text in run([readelf, '--debug-dump=decodedline', '-W', path]).splitlines():
        w = text.split()
        if text.startswith('CU:') and cur:
            seqs.append(cur)
            cur = []
        if len(w) < 3 or not (w[2].startswith('0x') or w[2] == '0'):
            continue
        addr = int(w[2], 16)
        if w[1] == '-' or (cur and addr < cur[-1][2]):
            if cur:
                seqs.append(cur)
            cur = []
        if w[1].isdigit():
            cur.append((w[0], int(w[1]), addr, w[-1] == 'x'))
    if cur:
        seqs.append(cur)
    return seqs


def functions(readelf, path):
    """(start, end) of every function symbol, the Thumb bit cleared; one without a size (an
    assembler entry such as __aeabi_drsub) reaches the next function symbol."""
    syms = []
    for text in run([readelf, '-sW', path]).splitlines():
        w = text.split()
        if len(w) >= 8 and w[3] == 'FUNC' and w[2].isdigit():
            syms.append((int(w[1], 16) & ~1, int(w[2])))
    starts = sorted({start for start, _ in syms})
    out = []
    for start, size in syms:
        if size == 0:
            later = [s for s in starts if s > start]
            size = later[0] - start if later else 0
        if size > 0:
            out.append((start, start + size))
    return out


def expected(seqs, lowest):
    """Address -> (file, line) under the statement rule, over the sequences in the code. Rows
    at the first address of another sequence (the end of their own) are that sequence's."""
    out = {}
    starts = {seq[0][2] for seq in seqs}
    for seq in seqs:
        if seq[0][2] < lowest:
            continue
        last = None
        for i, (name, line, addr, stmt) in enumerate(seq):
            if addr != seq[0][2] and addr in starts:
                break
            if stmt:
                last = (name, line)
            if i + 1 < len(seq) and seq[i + 1][2] == addr:
                continue  # the last row at an address decides
            out[addr] = last
    return out


def main():
    ydump, readelf, path = sys.argv[1:4]
    funcs = functions(readelf, path)
    want = expected(sequences(readelf, path), min(f[0] for f in funcs))
    addrs = sorted(want)
    lines = run([ydump, 'addr2line', path] + ['%x' % a for a in addrs]).splitlines()
    if len(lines) != 3 * len(addrs):
        print('ydump gave %d lines for %d addresses' % (len(lines), len(addrs)))
        return 1
    bad = 0
    for i, addr in enumerate(addrs):
        func, loc = lines[3 * i + 1], lines[3 * i + 2]
        name, _, line = loc.rpartition(':')
        got = (os.path.basename(name), int(line))
        ref = want[addr]
        ref = (os.path.basename(ref[0]), ref[1]) if ref else None
        in_func = any(start <= addr < end for start, end in funcs)
        if (func == '??') == in_func or loc == '??:0' or got != ref:
            print('%#x: ydump %s %s, readelf %s' % (addr, func, loc, ref))
            bad += 1
    print('%d addresses checked, %d differ' % (len(addrs), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
