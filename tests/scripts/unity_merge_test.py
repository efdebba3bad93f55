#!/usr/bin/env python3
"""Checks which test object libraries cmake/unity.cmake merges into one.

A small project with the real cmake/unity.cmake declares one test program whose object libraries
carry different definitions; configuring it lists the merged libraries. Libraries merge only when
no macro with a value gets two values (counting those their linked libraries pass on) and their
value-less macros are the same; the merged library compiles with the union of the definitions,
so each member source is compiled once with it and must still see its own values."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

UNITY_CMAKE = sys.argv[1]

# (library, definitions, extra lines after its creation)
LIBS = [
    ('a', ['PATH_A="/x"', 'SHARED="/s"'], ''),
    ('b', ['PATH_B="/y"', 'SHARED="/s"'], ''),  # joins a: SHARED has one value
    ('c', ['SHARED="/other"'], ''),  # two values of SHARED: apart from a and b
    ('d', ['SWITCH'], ''),  # a value-less macro: only with the same switches
    ('e', ['SWITCH', 'PATH_E="/e"'], ''),
    ('f', [], 'target_link_libraries(f PUBLIC passes)\n'),  # SHARED="/passed" through a library
    ('g', ['PATH_G="/g"'], 'set_source_files_properties(g.cpp PROPERTIES COMPILE_DEFINITIONS OWN=1)\n'),
    ('h', [], ''),  # nothing of its own: joins the first group it meets nothing in
]
EXPECTED = [{'a', 'b', 'h'}, {'d', 'e'}]

SOURCE = '''#include <cstring>
#ifdef SWITCH
int Switch_%(n)s() { return 1; }
#endif
int Check_%(n)s() {
  int Bad = 0;
%(checks)s  return Bad;
}
'''


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'cmake'))
        shutil.copy(UNITY_CMAKE, os.path.join(root, 'cmake', 'unity.cmake'))
        shutil.copy(os.path.join(os.path.dirname(UNITY_CMAKE), 'targets.cmake'),
                    os.path.join(root, 'cmake', 'targets.cmake'))
        tests = os.path.join(root, 'tests')
        os.makedirs(tests)
        lines = []
        for name, defs, extra in LIBS:
            checks = ''.join('  Bad += std::strcmp(%s, %s) != 0;\n' % tuple(d.split('=', 1))
                             for d in defs if '=' in d)
            with open(os.path.join(tests, name + '.cpp'), 'w') as h:
                h.write(SOURCE % {'n': name, 'checks': checks})
            lines.append('add_library(%s OBJECT %s.cpp)\n' % (name, name))
            if defs:
                lines.append('target_compile_definitions(%s PRIVATE %s)\n' % (name, ' '.join(defs)))
            lines.append(extra)
        with open(os.path.join(tests, 'CMakeLists.txt'), 'w') as h:
            h.write('add_library(passes INTERFACE)\n'
                    'target_compile_definitions(passes INTERFACE SHARED="/passed")\n')
            h.write(''.join(lines))
            h.write('add_executable(program main.cpp)\n'
                    'target_link_libraries(program PRIVATE %s)\n' % ' '.join(n for n, _, _ in LIBS))
        with open(os.path.join(tests, 'main.cpp'), 'w') as h:
            h.write('int main() { return 0; }\n')
        with open(os.path.join(root, 'CMakeLists.txt'), 'w') as h:
            h.write('cmake_minimum_required(VERSION 3.22)\nproject(merge CXX)\n'
                    'set(TAVIO_TESTS ON)\nadd_subdirectory(tests)\ninclude(cmake/unity.cmake)\n'
                    'tavio_targets_in(${PROJECT_SOURCE_DIR} targets)\n'
                    '_tavio_merge_test_objects("${targets}")\n'
                    'tavio_targets_in(${PROJECT_SOURCE_DIR} targets)\n'
                    'foreach(t IN LISTS targets)\n'
                    '  if(t MATCHES "^tavio_test_objects_")\n'
                    '    get_target_property(s ${t} SOURCES)\n'
                    '    message(STATUS "MERGED ${s}")\n'
                    '  endif()\n'
                    'endforeach()\n')
        build = os.path.join(root, 'build')
        r = subprocess.run(['cmake', '-S', root, '-B', build, '-G', 'Ninja'], capture_output=True,
                           text=True)
        if r.returncode != 0:
            print('FAIL: the project does not configure:\n' + r.stdout + r.stderr)
            return 1
        got = [{os.path.basename(s)[:-4] for s in m.split(';')}
               for m in re.findall(r'MERGED (.*)', r.stdout)]
        if sorted(map(sorted, got)) != sorted(map(sorted, EXPECTED)):
            print('FAIL: merged %s, expected %s' % (got, EXPECTED))
            failures += 1
        else:
            print('ok: merged %s' % got)
        # Every source still sees its own values in the merged library (Check_* returns 0),
        # and the switch reaches only the sources that asked for it.
        r = subprocess.run(['cmake', '--build', build], capture_output=True, text=True)
        if r.returncode != 0:
            print('FAIL: the merged libraries do not build:\n' + r.stdout + r.stderr)
            return 1
        for name, defs, _ in LIBS:
            objs = [os.path.join(top, f) for top, _, files in os.walk(build) for f in files
                    if f == name + '.cpp.o']
            if len(objs) != 1:
                print('FAIL: %s compiled %d times' % (name, len(objs)))
                failures += 1
                continue
            symbols = subprocess.run(['nm', '-C', objs[0]], capture_output=True, text=True).stdout
            if ('Switch_' in symbols) != ('SWITCH' in defs):
                print('FAIL: %s sees SWITCH wrongly' % name)
                failures += 1
        runs = ''.join('int Check_%s();\n' % n for n, _, _ in LIBS)
        runs += 'int main() { return %s; }\n' % ' + '.join('Check_%s()' % n for n, _, _ in LIBS)
        with open(os.path.join(tests, 'main.cpp'), 'w') as h:
            h.write(runs)
        r = subprocess.run(['cmake', '--build', build], capture_output=True, text=True)
        program = os.path.join(build, 'tests', 'program')
        if r.returncode != 0 or subprocess.run([program]).returncode != 0:
            print('FAIL: a source of a merged library saw another value than its own\n' + r.stdout)
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
