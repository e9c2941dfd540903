#!/usr/bin/env python3
"""The batch name check on small batches: which names it counts as file-local,
and which clashes it reports."""
import os
import subprocess
import sys
import tempfile
import unittest
from importlib.machinery import SourceFileLoader

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-unity-names')
check = SourceFileLoader('check_unity_names', CHECKER).load_module()


def local_names(text):
    with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as source:
        source.write(text)
    try:
        return check.local_functions(source.name)
    finally:
        os.unlink(source.name)


class LocalFunctions(unittest.TestCase):
    def test_what_counts_as_file_local(self):
        cases = [
            ('an anonymous namespace function',
             'namespace {\nQString label(int n) { return {}; }\n}\n', {'label'}),
            ('a declaration and a template',
             'namespace {\nvoid later();\ntemplate <class T>\nT pick(T a) { return a; }\n}\n', {'later', 'pick'}),
            ('a static function at global scope', 'static bool ready() { return true; }\n', {'ready'}),
            ('one inside a named namespace is qualified',
             'namespace Outer {\nnamespace {\nint count() { return 1; }\n}\n}\n', {'Outer::count'}),
            ('a function with external linkage', 'int shared() { return 0; }\n', set()),
            ('members, methods and calls in bodies',
             'namespace {\nstruct Box {\n  int size() const;\n  static Box make();\n};\n'
             'void run() { helper(1); static int once = start(); }\n}\n', {'run'}),
            ('variables, initializers and macros',
             'namespace {\nconst QString name = text("x");\nQ_LOGGING_CATEGORY(lc, "a")\n'
             'auto fn = [](int v) { return v; };\n}\n', set()),
            ('comments, strings and directives hide nothing and add nothing',
             '#define STEP(x) x\nnamespace {\n// void commented();\nconst char* s = "namespace {";\n'
             'QString after() { return R"(})"; }\n}\n', {'after'}),
            ('a digit separator is no character literal',
             'namespace {\nconstexpr int big = 1\'000;\nint afterBig() { return big; }\n}\n', {'afterBig'}),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                self.assertEqual(local_names(text), expected)


class Batches(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            batches = os.path.join(root, 'build', 'app', 'batches', 'lib')
            os.makedirs(batches)
            includes = []
            for name, text in files.items():
                path = os.path.join(root, 'src', name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as out:
                    out.write(text)
                includes.append(f'#include "{os.path.relpath(path, batches)}"\n')
            with open(os.path.join(batches, 'src_0.cpp'), 'w') as out:
                out.write('// One translation unit of lib\'s files.\n' + ''.join(includes))
            return subprocess.run([sys.executable, CHECKER, os.path.join(root, 'build')],
                                  capture_output=True, text=True)

    def test_an_overload_across_files_fails_and_distinct_names_pass(self):
        clash = self.run_check({'a.cpp': 'namespace {\nvoid report(int) {}\n}\n',
                                'b.cpp': 'namespace {\nvoid report(const QString&) {}\n}\n'})
        self.assertEqual(clash.returncode, 1, clash.stdout)
        self.assertIn('report: file-local in 2 files', clash.stdout)
        self.assertIn('a.cpp', clash.stdout)
        self.assertIn('b.cpp', clash.stdout)

        apart = self.run_check({'a.cpp': 'namespace {\nvoid reportA(int) {}\n}\n',
                                'b.cpp': 'namespace X {\nnamespace {\nvoid report(int) {}\n}\n}\n'
                                         'namespace {\nvoid reportB(int) {}\n}\n'})
        self.assertEqual(apart.returncode, 0, apart.stdout)


if __name__ == '__main__':
    unittest.main()
