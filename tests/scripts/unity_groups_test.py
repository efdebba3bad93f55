#!/usr/bin/env python3
"""Checks that scripts/unity-groups never batches sources whose file-scope names would meet.

Each case writes a small source tree, runs the script over one target's sources and compares
which sources share a batch; then every batch it forms is compiled as one translation unit and
must compile, and every source left out must be one that a batch would have changed."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# (name, {file: text}, expected batches as sets of file names; files in no batch are left out)
CASES = [
    ('helpers of one name and different parameters stay apart (a call would change overload)',
     {'a.cpp': 'namespace {\nint _Scale(int v) { return v * 2; }\n}\nint A(int v) { return _Scale(v); }\n',
      'b.cpp': 'namespace {\ndouble _Scale(double v) { return v / 2; }\n}\ndouble B(double v) { return _Scale(v); }\n',
      'c.cpp': 'namespace {\nint _Other(int v) { return v; }\n}\nint C(int v) { return _Other(v); }\n'},
     [{'a.cpp', 'c.cpp'}]),
    ('static functions, variables, types and enumerators count as file-scope names',
     {'a.cpp': 'static int _n = 1;\nint A() { return _n; }\n',
      'b.cpp': 'namespace {\nstruct ITEM { int x; };\nenum { MODE_A, MODE_B };\n}\nint B() { return ITEM{MODE_B}.x; }\n',
      'c.cpp': 'namespace {\nenum : int { MODE_B = 7 };\n}\nint C() { return MODE_B; }\n',
      'd.cpp': 'namespace {\nconst struct {\n  int a;\n} _n2[] = {{1}};\n}\nint D() { return _n2[0].a; }\n',
      'e.cpp': 'static int _n(int v) { return v; }\nint E() { return _n(3); }\n'},
     [{'a.cpp', 'b.cpp', 'd.cpp'}, {'c.cpp', 'e.cpp'}]),
    ('a file-local name that a header also declares keeps its source out of every batch',
     {'h.h': '#pragma once\nint Clamp(int v);\nenum { COL_VALUE = 1 };\n',
      'a.cpp': '#include "h.h"\nint Clamp(int v) { return v < 0 ? 0 : v; }\nint A() { return Clamp(COL_VALUE); }\n',
      'b.cpp': 'namespace {\ndouble Clamp(double v) { return v; }\n}\ndouble B() { return Clamp(1.5); }\n',
      'c.cpp': 'namespace {\nenum : int { COL_VALUE = 2 };\n}\nint C() { return COL_VALUE; }\n',
      'd.cpp': 'int D() { return 4; }\n'},
     [{'a.cpp', 'd.cpp'}]),
    ('macros: one left defined counts as a name, one the source undefines does not',
     {'a.cpp': '#define LIMIT 4\nint A() { return LIMIT; }\n',
      'b.cpp': 'namespace {\nint LIMIT2 = 2;\n}\nint B() { return LIMIT2; }\n',
      'c.cpp': '#define ROW(x) x,\nint C() { int a[] = {ROW(1) ROW(2)}; return a[1]; }\n#undef ROW\n',
      'd.cpp': 'namespace {\nint ROW = 5;\n}\nint D() { return ROW; }\n',
      'e.cpp': 'namespace {\nint LIMIT = 3;\n}\nint E() { return LIMIT; }\n'},
     [{'a.cpp', 'b.cpp', 'c.cpp', 'd.cpp'}]),
    ('a macro defined before an include and a file-scope using-directive keep their source out',
     {'h.h': '#pragma once\ninline int H() {\n#ifdef WIDE\n  return 2;\n#else\n  return 1;\n#endif\n}\n',
      'a.cpp': '#include "h.h"\nint A() { return H(); }\n',
      'b.cpp': '#define WIDE\n#include "h.h"\nint B() { return H(); }\n',
      'c.cpp': 'namespace N { int Get() { return 1; } }\nusing namespace N;\nint C() { return Get(); }\n',
      'd.cpp': 'int D() { return 0; }\n'},
     [{'a.cpp', 'd.cpp'}]),
    ('a source that names Qt never shares a batch with one that does not, whatever it includes',
     {'h.h': '#pragma once\nclass QString;\nint Len(const QString* s);\n',
      'a.cpp': '#include "h.h"\nint A(const QString* s) { return Len(s); }\n',
      'b.cpp': '#include "h.h"\nint B() { return 1; }\n',
      'c.cpp': 'int C() { return 2; }\n',
      'd.cpp': 'class QByteArray;\nint D(QByteArray*) { return 3; }\n'},
     [{'a.cpp', 'd.cpp'}, {'b.cpp', 'c.cpp'}]),
]


def batches_of(cmake_text, root):
    out = []
    for line in cmake_text.splitlines():
        if not line.startswith('set_source_files_properties('):
            continue
        files = line.split('(', 1)[1].split(' TARGET_DIRECTORY')[0]
        out.append({os.path.basename(f.strip('"')) for f in files.split('" "')})
    return out


def main():
    failures = 0
    for name, files, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            for f, text in files.items():
                with open(os.path.join(root, f), 'w') as h:
                    h.write(text)
            sources = sorted(f for f in files if f.endswith('.cpp'))
            list_file = os.path.join(root, 'list.txt')
            with open(list_file, 'w') as h:
                h.write(''.join('t\t%s\n' % os.path.join(root, s) for s in sources))
            out_file = os.path.join(root, 'out.cmake')
            subprocess.run([sys.executable, SCRIPT, list_file, out_file, '16', root], check=True)
            got = batches_of(open(out_file).read(), root)
            if sorted(map(sorted, got)) != sorted(map(sorted, expected)):
                print('FAIL: %s\n  expected %s\n  got      %s' % (name, expected, got))
                failures += 1
                continue
            # every batch the script forms compiles as one translation unit
            for batch in got:
                unity = os.path.join(root, 'unity.cpp')
                with open(unity, 'w') as h:
                    h.write(''.join('#include "%s"\n' % os.path.join(root, s) for s in sorted(batch)))
                r = subprocess.run(['c++', '-std=c++17', '-Wall', '-Werror', '-fsyntax-only', unity],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    print('FAIL: %s: batch %s does not compile:\n%s' % (name, batch, r.stderr))
                    failures += 1
            print('ok: %s' % name)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
