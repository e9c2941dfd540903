#!/usr/bin/env python3
"""The include checker on small trees: what it lets through and what it stops."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')

RULES = """layer kernels: kernels/*
layer infra: infra/*
layer services: {services}
layer controller: controller/*
layer main: main
allow services/b -> services/a
{extra}
debt:
{debt}
"""


def run(files, extra='', debt='', services='services/*'):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'docs'))
        with open(os.path.join(root, 'docs', 'layers.txt'), 'w') as out:
            out.write(RULES.format(extra=extra, debt=debt, services=services))
        base = {
            'app/kernels/diff/diff.h': '',
            'app/infra/clock/clock.h': '#include "kernels/diff/diff.h"\n',
            'app/services/a/a.h': '#include "infra/clock/clock.h"\n',
            'app/services/b/b.cpp': '#include "services/a/a.h"\n',
            'app/controller/c/c.h': '#include "services/b/b.h"\n',
            'app/main/main.cpp': '#include "controller/c/c.h"\n',
            'platform/include/p.h': '',
        }
        base.update(files)
        for path, text in base.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECKER, '--root', root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_directions_passes(self):
        code, out = run({})
        self.assertEqual(code, 0, out)

    def test_each_break_is_named(self):
        cases = [
            ('a service reads a controller', {'app/services/a/x.cpp': '#include "controller/c/c.h"\n'}, '', '',
             'services may not include the higher layer controller'),
            ('an unlisted direction in one layer', {'app/services/a/y.cpp': '#include "services/b/b.cpp"\n'}, '', '',
             'services/a -> services/b is not allowed'),
            ('a kernel reading another kernel',
             {'app/kernels/js/j.h': '', 'app/kernels/diff/z.cpp': '#include "kernels/js/j.h"\n'}, '', '',
             'a kernel includes only itself'),
            ('platform including the app', {'platform/core/q.cpp': '#include "services/a/a.h"\n'}, '', '',
             'platform never includes app/'),
            ('a folder outside every layer', {'app/utils/u.cpp': ''}, '', '', 'belongs to no layer'),
            ('a debt line that no longer matches', {}, '', '  services/a/a.h -> controller/c/c.h', 'no longer occurs'),
            ('an allowed direction nothing uses', {}, 'allow controller/c -> controller/d', '', 'is not used'),
        ]
        for name, files, extra, debt, message in cases:
            with self.subTest(name):
                code, out = run(files, extra, debt)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_a_cycle_between_folders_fails_at_every_depth(self):
        mutual = 'allow services/a -> services/b'
        cases = [
            ('two units of one layer that the allow-list lets lean on each other',
             {'app/services/a/back.cpp': '#include "services/b/b.cpp"\n'}, mutual,
             'app/services: folders in a cycle: services/a -> services/b -> services/a'),
            ('two sub-folders of one unit',
             {'app/services/a/x/x.h': '#include "services/a/y/y.h"\n', 'app/services/a/y/y.h': '#include "../x/x.h"\n'},
             '', 'app/services/a: folders in a cycle: services/a/x -> services/a/y -> services/a/x'),
            ('a unit\'s own files and one of its sub-folders',
             {'app/services/a/top.h': '#include "services/a/sub/s.h"\n',
              'app/services/a/sub/s.cpp': '#include "services/a/top.h"\n', 'app/services/a/sub/s.h': ''},
             '', 'services/a -> services/a/sub -> services/a'),
            ('three folders deep inside a unit, around three sub-folders',
             {'app/controller/c/v/p/p.h': '#include "controller/c/v/q/q.h"\n',
              'app/controller/c/v/q/q.h': '#include "controller/c/v/r/r.h"\n',
              'app/controller/c/v/r/r.h': '#include "controller/c/v/p/p.h"\n'},
             '', 'controller/c/v/p -> controller/c/v/q -> controller/c/v/r -> controller/c/v/p'),
            ('two folders of platform/, by the include paths its build uses',
             {'platform/firebase/rules/r.cpp': '#include "firebase/store/s.h"\n',
              'platform/firebase/store/s.cpp': '#include "../rules/r.h"\n', 'platform/firebase/rules/r.h': '',
              'platform/firebase/store/s.h': ''},
             '', 'platform/firebase: folders in a cycle: firebase/rules -> firebase/store -> firebase/rules'),
            ('host/\'s own files and a sub-folder',
             {'host/main.cpp': '#include "sub/s.h"\n', 'host/sub/s.cpp': '#include "main.h"\n', 'host/main.h': '',
              'host/sub/s.h': ''},
             '', 'host: folders in a cycle: . -> sub -> .'),
        ]
        for name, files, extra, message in cases:
            with self.subTest(name):
                code, out = run(files, extra)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_a_cycle_names_each_direction_with_an_include_that_makes_it(self):
        code, out = run({'app/services/a/back.cpp': '#include "services/b/b.cpp"\n'}, 'allow services/a -> services/b')
        self.assertEqual(code, 1, out)
        self.assertIn('services/a -> services/b (app/services/a/back.cpp includes "services/b/b.cpp")', out)
        self.assertIn('services/b -> services/a (app/services/b/b.cpp includes "services/a/a.h")', out)

    def test_platform_folders_that_lean_one_way_pass(self):
        code, out = run({'platform/firebase/store/s.cpp': '#include "firebase/common/c.h"\n#include "orvane/p.h"\n',
                         'platform/firebase/common/c.h': '', 'platform/include/orvane/p.h': '',
                         'platform/firebase/backend.cpp': '#include "firebase/store/s.h"\n',
                         'platform/firebase/store/s.h': '#include "firebase/common/c.h"\n'})
        self.assertEqual(code, 0, out)

    def test_sub_folders_that_lean_one_way_pass(self):
        code, out = run({'app/services/a/x/x.h': '#include "services/a/y/y.h"\n',
                         'app/services/a/y/y.h': '#include "services/a/z/z.h"\n',
                         'app/services/a/x/w.cpp': '#include "services/a/z/z.h"\n#include "services/a/x/x.h"\n',
                         'app/services/a/z/z.h': '#include "services/a/a.h"\n'})
        self.assertEqual(code, 0, out)

    def test_a_cycle_holds_while_each_of_its_directions_is_debt_and_only_shrinks(self):
        files = {'app/services/a/x/x.h': '#include "services/a/y/y.h"\n', 'app/services/a/y/y.h': '#include "../x/x.h"\n'}
        both = '  cycle services/a/x -> services/a/y\n  cycle services/a/y -> services/a/x'
        code, out = run(files, debt=both)
        self.assertEqual(code, 0, out)
        code, out = run(files, debt='  cycle services/a/x -> services/a/y')
        self.assertEqual(code, 1, out)
        self.assertIn('  services/a/y -> services/a/x (app/services/a/y/y.h', out)
        self.assertNotIn('  services/a/x -> services/a/y (', out)
        # One direction gone: the other is no longer on a cycle, and its line must go too.
        code, out = run({'app/services/a/x/x.h': '#include "services/a/y/y.h"\n', 'app/services/a/y/y.h': ''}, debt=both)
        self.assertEqual(code, 1, out)
        self.assertIn('debt "cycle services/a/x -> services/a/y" is no longer on a cycle', out)
        self.assertIn('debt "cycle services/a/y -> services/a/x" is no longer on a cycle', out)

    def test_a_deeper_pattern_makes_sub_folders_units_with_their_own_directions(self):
        nested = 'services/a/* services/*'
        files = {'app/services/a/low/l.h': '', 'app/services/a/high/h.cpp': '#include "services/a/low/l.h"\n',
                 'app/services/a/top.cpp': '#include "services/a/high/h.h"\n', 'app/services/a/high/h.h': ''}
        code, out = run(files, services=nested)
        self.assertEqual(code, 1, out)
        self.assertIn('services/a/high -> services/a/low is not allowed', out)
        self.assertIn('services/a -> services/a/high is not allowed', out)
        # The unit above reaches a sub-folder's unit only as the allow-list says, and
        # services/b still reaches the files right in services/a.
        allowed = 'allow services/a/high -> services/a/low\nallow services/a -> services/a/high'
        code, out = run(files, allowed, services=nested)
        self.assertEqual(code, 0, out)

    def test_a_listed_debt_holds_until_it_is_removed(self):
        code, out = run({'app/services/a/x.cpp': '#include "controller/c/c.h"\n'},
                        debt='  services/a/x.cpp -> controller/c/c.h')
        self.assertEqual(code, 0, out)

    def test_a_widget_reading_the_container_fails_unless_listed_and_the_list_only_shrinks(self):
        ui = 'layer ui: widgets/*'
        reads = {'app/widgets/w/w.cpp': 'void f() { appContainer().read(x); }\n'}
        includes = {'app/widgets/w/w.cpp': '#include "controller/app_controllers/app_controllers.h"\n'}
        mentions = {'app/widgets/w/w.cpp': '// no longer reads appContainer()\n/* nor appContainer() */\n'}
        listed = '  container app/widgets/w/w.cpp'
        cases = [
            ('a call', reads, '', 1, "app/widgets/w/w.cpp: a widget reads the application's container"),
            ('the header included', includes, '', 1, "app/widgets/w/w.cpp: a widget reads the application's container"),
            ('a listed reader', reads, listed, 0, None),
            ('only a comment', mentions, '', 0, None),
            ('a listed file that reads no more', mentions, listed, 1,
             'debt "container app/widgets/w/w.cpp" no longer reads the container'),
        ]
        for name, files, debt, expected, message in cases:
            with self.subTest(name):
                code, out = run(files, extra=ui, debt=debt)
                self.assertEqual(code, expected, out)
                if message:
                    self.assertIn(message, out)


if __name__ == '__main__':
    unittest.main()
