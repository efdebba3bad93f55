#!/usr/bin/env python3
"""An independent reading of CMSIS-SVD files, written from the format's rules, for the register
model's tests. Prints one line per register, field and enumerated value, sorted:

  R PERIPH.REG @ADDRESS size=BITS reset=HEX access=0|1|2
  F PERIPH.REG.FIELD bits=OFFSET+WIDTH access=0|1|2
  E PERIPH.REG.FIELD r|w VALUE NAME

Rules followed: registerPropertiesGroup (size, access, resetValue) inherited from device to
peripheral to cluster to register; derivedFrom of peripherals, clusters and registers (the
base's elements, overridden by the element's own; a base named in the same or an enclosing
scope, or by a path of peripheral, cluster and register names); numbers decimal unless 0x, # or
0b, with a k/m/g/t scale; dim arrays with dimIndex lists and ranges; fields by bitOffset and
bitWidth, lsb and msb, or bitRange; enumeratedValues by usage, with don't-care digits matching
every value they cover and isDefault entries left out. Conventions of the model, not of the
format: a register inside cluster arrays is named with "_" and the element index of each
enclosing cluster array, outer first; a side without an enumeratedValues list of its own shows
the other side's; access 0 read-only, 1 write-only, 2 read-write; a register without a size
anywhere has the core's 32 bits.
"""
import copy
import re
import sys
import xml.etree.ElementTree as ET

ACCESS = {"read-only": 0, "write-only": 1, "read-write": 2, "writeonce": 1, "read-writeonce": 2}
MAX_DONT_CARE = 8


def number(text):
    t = text.strip().replace("+", "")
    scale = {"k": 10**3, "m": 10**6, "g": 10**9, "t": 10**12}.get(t[-1:].lower(), 1)
    if scale != 1:
        t = t[:-1]
    if t.startswith("#"):
        v = int(t[1:], 2)
    elif t[:2] in ("0b", "0B"):
        v = int(t[2:], 2)
    elif t[:2] in ("0x", "0X"):
        v = int(t[2:], 16)
    else:
        v = int(t, 10)
    return v * scale


def child(e, tag):
    for c in e:
        if c.tag.lower() == tag.lower():
            return c
    return None


def text(e, tag):
    c = child(e, tag)
    return None if c is None else (c.text or "").strip()


def merge(elem, base, groups=()):
    """A copy of base whose children elem has are replaced by elem's; tags in one of the
    groups count as one element."""
    own = {c.tag for c in elem}
    out = copy.copy(base)
    out[:] = []
    for c in base:
        taken = c.tag in own or any(c.tag in g and own & set(g) for g in groups)
        if not taken:
            out.append(c)
    for c in elem:
        out.append(c)
    out.attrib = dict(elem.attrib)
    return out


class Reader:
    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.lines = []
        self.periphs = {text(p, "name"): p for p in self.root.iter("peripheral")}
        self.parent = {c: p for p in self.root.iter() for c in p}

    def props(self, e, inherited):
        p = dict(inherited)
        for tag in ("size", "resetValue"):
            if text(e, tag):
                p[tag] = number(text(e, tag))
        a = text(e, "access")
        if a and a.lower() in ACCESS:
            p["access"] = ACCESS[a.lower()]
        return p

    def effective_peripheral(self, p, depth=0):
        base = p.get("derivedFrom")
        if not base or base not in self.periphs or depth > 64:
            return p
        return merge(p, self.effective_peripheral(self.periphs[base], depth + 1))

    def find_base(self, e, periph):
        name = e.get("derivedFrom")
        kind = e.tag
        if "." not in name:
            scope = self.parent[e]
            while scope is not None and scope.tag != "peripheral":
                for c in scope.findall(kind):
                    if text(c, "name") == name:
                        return c
                scope = self.parent.get(scope)
            return None
        path = name.split(".")
        for start, rest in ((self.periphs.get(path[0]), path[1:]), (periph, path)):
            if start is None:
                continue
            regs = child(self.effective_peripheral(start), "registers")
            scope = regs
            for part in rest[:-1]:
                scope = next((c for c in (scope if scope is not None else [])
                              if c.tag == "cluster" and text(c, "name") == part), None)
            if scope is not None:
                for c in scope.findall(kind):
                    if text(c, "name") == rest[-1]:
                        return c
        return None

    def effective(self, e, periph, seen=()):
        if not e.get("derivedFrom") or e in seen:
            return e
        base = self.find_base(e, periph)
        if base is None:
            return e
        groups = (("register", "cluster"),) if e.tag == "cluster" else ()
        return merge(e, self.effective(base, periph, seen + (e,)), groups)

    def elements(self, e):
        """(index text, index) of the elements of an array, or None when it is none."""
        if text(e, "dim") is None:
            return None
        count = number(text(e, "dim"))
        index = text(e, "dimIndex") or ""
        m = re.fullmatch(r"\s*(\w+)\s*-\s*(\w+)\s*", index)
        if m and re.fullmatch(r"[A-Z]", m.group(1)) and re.fullmatch(r"[A-Z]", m.group(2)):
            names = [chr(c) for c in range(ord(m.group(1)), ord(m.group(2)) + 1)]
        elif m:
            names = [str(i) for i in range(number(m.group(1)), number(m.group(2)) + 1)]
        else:
            names = index.split(",") if index else []
        return [(names[i] if i < len(names) and names[i] else str(i), i) for i in range(count)]

    def run(self):
        device = self.props(self.root, {"size": 32, "resetValue": 0, "access": 2})
        for p in self.root.find("peripherals").findall("peripheral"):
            eff = self.effective_peripheral(p)
            regs = child(eff, "registers")
            if regs is None:
                continue
            props = self.props(eff, device)
            self.scope(regs, text(p, "name"), number(text(eff, "baseAddress")), props, "", p)
        return sorted(self.lines)

    def scope(self, e, pname, addr, props, suffix, periph):
        for c in e:
            if c.tag == "register":
                self.register(self.effective(c, periph), pname, addr, props, suffix)
            elif c.tag == "cluster":
                cl = self.effective(c, periph)
                cprops = self.props(cl, props)
                offset = number(text(cl, "addressOffset") or "0")
                elements = self.elements(cl)
                if elements is None:
                    self.scope(cl, pname, addr + offset, cprops, suffix, periph)
                    continue
                step = number(text(cl, "dimIncrement"))
                for _, i in elements:
                    self.scope(cl, pname, addr + offset + i * step, cprops,
                               suffix + "_" + str(i), periph)

    def register(self, r, pname, addr, props, suffix):
        rprops = self.props(r, props)
        offset = number(text(r, "addressOffset"))
        elements = self.elements(r) or [(None, 0)]
        step = number(text(r, "dimIncrement")) if text(r, "dim") else 0
        for index, i in elements:
            name = text(r, "name") + suffix
            if index is not None:
                name = name.replace("%s", index)
            key = pname + "." + name
            self.lines.append("R %s @%x size=%d reset=%x access=%d" % (
                key, addr + offset + i * step, rprops["size"], rprops["resetValue"],
                rprops["access"]))
            fields = child(r, "fields")
            for f in fields.findall("field") if fields is not None else []:
                self.field(f, key, rprops["access"])

    def field(self, f, key, access):
        a = text(f, "access")
        if a and a.lower() in ACCESS:
            access = ACCESS[a.lower()]
        if text(f, "bitOffset") is not None and text(f, "bitWidth") is not None:
            off, width = number(text(f, "bitOffset")), number(text(f, "bitWidth"))
        elif text(f, "lsb") is not None and text(f, "msb") is not None:
            off = number(text(f, "lsb"))
            width = number(text(f, "msb")) - off + 1
        else:
            m = re.fullmatch(r"\[?(\d+):(\d+)\]?", text(f, "bitRange").replace(" ", ""))
            off, width = int(m.group(2)), int(m.group(1)) - int(m.group(2)) + 1
        elements = self.elements(f) or [(None, 0)]
        step = number(text(f, "dimIncrement")) if text(f, "dim") else 0
        for index, i in elements:
            name = text(f, "name")
            if index is not None:
                name = name.replace("%s", index)
            fkey = key + "." + name
            self.lines.append("F %s bits=%d+%d access=%d" % (fkey, off + i * step, width, access))
            self.enums(f, fkey)

    def enums(self, f, fkey):
        lists = f.findall("enumeratedValues")
        read = [l for l in lists if (text(l, "usage") or "read-write") in ("read", "read-write")]
        write = [l for l in lists if (text(l, "usage") or "read-write") in ("write", "read-write")]
        for side, chosen in (("r", read or write), ("w", write or read)):
            values = {}
            explicit = set()
            for l in chosen:
                for v in l.findall("enumeratedValue"):
                    if text(v, "value") is None or text(v, "isDefault") in ("true", "1"):
                        continue
                    for value, exact in covered(text(v, "value")):
                        if not exact and value in explicit:
                            continue
                        if exact:
                            explicit.add(value)
                        values[value] = text(v, "name") or ""
            for value in sorted(values):
                self.lines.append("E %s %s %d %s" % (fkey, side, value, values[value]))


def covered(t):
    """The values an enumerated value stands for, and whether it names one exactly."""
    s = t.strip()
    digits = s[1:] if s.startswith("#") else s[2:] if s[:2] in ("0b", "0B") else None
    if digits is None or "x" not in digits.lower():
        return [(number(s), True)]
    free = digits.lower().count("x")
    if free > MAX_DONT_CARE:
        return []
    out = []
    for combo in range(1 << free):
        bits = []
        k = free
        for d in digits.lower():
            if d == "x":
                k -= 1
                bits.append(str((combo >> k) & 1))
            else:
                bits.append(d)
        out.append((int("".join(bits), 2), False))
    return out


if __name__ == "__main__":
    for line in Reader(sys.argv[1]).run():
        print(line)
