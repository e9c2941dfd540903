#!/usr/bin/env python3
"""Screens name their colours from the palette: no colour value of the palette
is written as a literal outside the theme. The theme is app/infra/theme_helper;
the code editor's theme table holds a column per editor theme, so its own values
are its to write."""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
APP = os.path.join(ROOT, 'app')
PALETTE = os.path.join(APP, 'infra', 'theme_helper', 'orvane_palette.h')
OWNERS = (
    os.path.join('app', 'infra', 'theme_helper') + os.sep,
    os.path.join('app', 'services', 'ide', 'code_editor_theme_palette.cpp'),
)
HEX = re.compile(r'0x([0-9A-Fa-f]{8})u?\b|#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})\b')


def palette_values():
    with open(PALETTE, encoding='utf-8') as text:
        return {value.upper(): name for name, value in re.findall(r'(\w+)\{0x([0-9A-Fa-f]{8})u\}', text.read())}


def literals(values):
    found = []
    for folder, _, names in os.walk(APP):
        for name in names:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, ROOT)
            if relative.startswith(OWNERS):
                continue
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    code = line.split('//', 1)[0]
                    for argb, rgb in HEX.findall(code):
                        value = (argb or ('FF' + rgb if len(rgb) == 6 else rgb)).upper()
                        # Sample text of other languages (a style sheet shown in
                        # the highlight gallery) is not a colour of ours.
                        if value in values and '!important' not in code:
                            found.append(f'{relative}:{number}: {values[value]} written as a literal')
    return found


class PaletteLiterals(unittest.TestCase):
    def test_the_palette_is_known(self):
        self.assertIn('FFF26623', palette_values())

    def test_no_palette_value_is_written_outside_the_theme(self):
        self.assertEqual(literals(palette_values()), [])


if __name__ == '__main__':
    sys.exit(unittest.main())
