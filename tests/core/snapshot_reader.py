#!/usr/bin/env python3
"""Walks the decompressed content of a debug snapshot (read from standard input, as
`xz --format=lzma -dc FILE` writes it) and prints one line per element:

  file <magic>
  producer <length>
  key <key>\t<value>            one per producer line
  section <name> <magic> <length of what follows>
  text <length> <bytes as hex>  setup and log sections
  item <flags> <addr> <size> <data as hex, at most 64 bytes>
  end

Numbers in hexadecimal with 0x. Exits with status 1 on content it cannot walk."""

import struct
import sys

FILE_MAGIC = 0xC6F2A1254ABCDBCD
SIZED = {  # sections that give the size of what follows after their magic
    0xCB43CDDD93231053: "trace",
    0xCBC123CDA32102AB: "counts",
    0xC4745ABF29951334: "samples",
}
SETUP_MAGIC = 0xCFBD1334CABC62AD
LOG_MAGIC = 0xCFBD1254CABC62AD
TARGET_MAGIC = 0xCFABCD125462ABCD


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("content ends at %d, %d bytes wanted" % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]


def walk(data, out):
    r = Reader(data)
    magic = r.u64()
    if magic != FILE_MAGIC:
        raise ValueError("not a snapshot: magic 0x%X" % magic)
    out.append("file 0x%X" % magic)
    n = r.u32()
    producer = r.take(n).decode("utf-8")
    out.append("producer %d" % n)
    for line in producer.split("\n"):
        key, _, value = line.partition("\t")
        out.append("key %s\t%s" % (key.strip(), value.strip()))
    while True:
        magic = r.u64()
        if magic == 0:
            out.append("end")
            break
        if magic in SIZED:
            size = r.u64()
            r.take(size)
            out.append("section %s 0x%X 0x%X" % (SIZED[magic], magic, size))
        elif magic == SETUP_MAGIC:
            n64 = r.u64()
            n = r.u32()
            if n != n64:
                raise ValueError("setup lengths differ: %d %d" % (n64, n))
            text = r.take(n)
            out.append("section setup 0x%X 0x%X" % (magic, 12 + n))
            out.append("text %d %s" % (n, text.hex()))
        elif magic == LOG_MAGIC:
            n = r.u32()
            text = r.take(n)
            out.append("section log 0x%X 0x%X" % (magic, 4 + n))
            out.append("text %d %s" % (n, text.hex()))
        elif magic == TARGET_MAGIC:
            total = r.u64()
            start = r.pos
            count = r.u32()
            out.append("section target 0x%X 0x%X" % (magic, total))
            for _ in range(count):
                flags, addr, size = r.u64(), r.u64(), r.u64()
                body = r.take(size)
                out.append("item 0x%X 0x%X 0x%X %s" % (flags, addr, size, body[:64].hex()))
            if r.pos - start != total:
                raise ValueError("target data size 0x%X, walked 0x%X" % (total, r.pos - start))
        else:
            raise ValueError("unknown section magic 0x%X at %d" % (magic, r.pos - 8))
    if r.pos != len(data):
        raise ValueError("%d bytes after the end marker" % (len(data) - r.pos))


def main():
    out = []
    try:
        walk(sys.stdin.buffer.read(), out)
    except ValueError as e:
        print("\n".join(out))
        print("error %s" % e)
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
