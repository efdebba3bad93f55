"""What gdb-multiarch knows of some global variables of an ELF file, without a target.

  gdb-multiarch -batch -nx -x gdb_symbol_facts.py ELF   (names in TAVIO_FACTS_NAMES, blank-
                                                        separated)

prints one JSON list, per name an object: "name"; "type", the text of "whatis"; "size" (sizeof);
"kind", the DWARF tag of the
type with typedefs and qualifiers looked through (1 array, 4 enumeration, 15 pointer, 19
structure, 23 union, 36 base type); "dims", the dimensions of an array, outermost first, and
"elements", their product;
"fields", the number of members of a structure or union; "enums", value and name pairs of an
enumeration; "members", per member of a structure: "name", "size", "bitsize", "bitpos" (bits
from the start of the structure). A name gdb does not know gives an object with "error".
"""
import json
import os

import gdb

KINDS = {
    gdb.TYPE_CODE_ARRAY: 1,
    gdb.TYPE_CODE_ENUM: 4,
    gdb.TYPE_CODE_PTR: 15,
    gdb.TYPE_CODE_STRUCT: 19,
    gdb.TYPE_CODE_UNION: 23,
    gdb.TYPE_CODE_INT: 36,
    gdb.TYPE_CODE_CHAR: 36,
    gdb.TYPE_CODE_BOOL: 36,
    gdb.TYPE_CODE_FLT: 36,
}


def _lookup(name):
    sym = gdb.lookup_global_symbol(name)
    return sym if sym is not None else gdb.lookup_static_symbol(name)


def _dims(t):
    dims = []
    while t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        dims.append(high - low + 1)
        t = t.target().strip_typedefs()
    return dims


def _facts(name):
    sym = _lookup(name)
    if sym is None:
        return {"name": name, "error": "unknown"}
    t = sym.type.strip_typedefs()
    facts = {"name": name, "type": str(sym.type), "size": t.sizeof, "kind": KINDS.get(t.code, 0)}
    if t.code == gdb.TYPE_CODE_ARRAY:
        facts["dims"] = _dims(t)
        facts["elements"] = 1
        for dim in facts["dims"]:
            facts["elements"] *= dim
    if t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        facts["fields"] = len(t.fields())
        facts["members"] = [{"name": f.name or "", "size": f.type.sizeof, "bitsize": f.bitsize,
                             "bitpos": f.bitpos} for f in t.fields()]
    if t.code == gdb.TYPE_CODE_ENUM:
        facts["enums"] = [[f.enumval, f.name] for f in t.fields()]
    return facts


print(json.dumps([_facts(n) for n in os.environ.get("TAVIO_FACTS_NAMES", "").split()]))
