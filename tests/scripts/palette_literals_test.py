#!/usr/bin/env python3
"""Screens name their colours and type sizes from the theme: no colour literal
and no literal font size in a style sheet is written outside it.

The theme is app/infra/theme_helper (the palette, the roles of each colour use,
the type scale); the code editor's theme table holds a column per editor theme,
so its own values are its to write. A few files write the text of other
programs (a new project's templates, sample sources shown in a gallery): their
colours are the content of those files, not colours of ours.

Run with --list to print every literal found (file:line: what), and --figures
for the counts (literals, distinct values, files; style sheets with a literal
font size)."""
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
    # Pure engines on std and Qt Core: they have no colour type, and their
    # 32-bit constants are numbers.
    os.path.join('app', 'kernels') + os.sep,
)
# Files whose colour literals are the text of other programs' files.
FOREIGN = {
    os.path.join('app', 'services', 'project', 'scaffold', 'web_scaffold_helper.cpp'):
        'the style sheet and manifest of a new web project',
    os.path.join('app', 'services', 'project', 'project_brand_identity_helper.h'):
        "the surface colour written into a new project's brand file",
    os.path.join('app', 'widgets', 'project_editor_view', 'editor_highlight_gallery_view.cpp'):
        'sample sources of other languages shown by the highlight gallery',
    os.path.join('app', 'main', 'editor_screenshots.cpp'):
        "a user's editor theme that the editor's screenshot views stand on",
    os.path.join('app', 'main', 'editor_decoration_screenshots.cpp'):
        'the colours a sample document writes, and the ones its language server reports for them',
}

# "#RGB", "#RRGGBB", "#AARRGGBB" (in code or in a style sheet).
HASH = re.compile(r'(?<![\w&])#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})\b')
# A 32-bit ARGB value written in code (outside string literals). The RGB mask
# that keeps a colour while its alpha is replaced is not a colour.
ARGB = re.compile(r'\b0x([0-9A-Fa-f]{8})u?\b')
NOT_COLOURS = {'00FFFFFF'}
# A colour from channel numbers, a colour name, or one of Qt's global colours
# (Qt::transparent stays, as "transparent" in a style sheet: it paints nothing).
CHANNELS = re.compile(r'\bQColor(?:::from(?:Rgb|RgbF|Rgba64|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF)|\s+\w+)?\s*[({]\s*'
                      r'(?:0[xX][0-9A-Fa-f]+|[-\d.]+)\s*,')
NAMED = re.compile(r'\bQColor(?:\s+\w+)?\s*[({]\s*(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*|u)?"')
GLOBAL = re.compile(r'\bQt::(white|black|red|green|blue|cyan|magenta|yellow|gray|darkGray|lightGray|darkRed'
                    r'|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow|color0|color1)\b')
# In a style sheet: rgb()/rgba()/hsl() of numbers, and colour names ("transparent"
# stays: it paints nothing).
CSS_FUNCTION = re.compile(r'\b(?:rgba?|hsla?)\(\s*\d')
CSS_NAME = re.compile(r'\b(?:color|background(?:-color)?|border(?:-[a-z]+)*|outline(?:-color)?'
                      r'|selection-(?:background-)?color|alternate-background-color)\s*:[^;"{}]*?'
                      r'\b(white|black|red|green|blue|gray|grey|yellow|orange|purple|pink|silver|navy|teal'
                      r'|maroon|olive|lime|aqua|fuchsia|cyan|magenta)\b')
FONT_SIZE = re.compile(r'\bfont(?:-size)?\s*:[^;"{}]*?(?<![%\w.])\d+(?:\.\d+)?\s*(?:px|pt)\b')
STRING = re.compile(r'"(?:\\.|[^"\\])*"')


def palette_values():
    with open(PALETTE, encoding='utf-8') as text:
        return {value.upper(): name for name, value in re.findall(r'(\w+)\{0x([0-9A-Fa-f]{8})u\}', text.read())}


def code_lines(text):
    """The lines of a source file without its comments (strings kept)."""
    in_block = False
    for number, line in enumerate(text.splitlines(), 1):
        out, i = [], 0
        while i < len(line):
            if in_block:
                end = line.find('*/', i)
                if end < 0:
                    break
                in_block, i = False, end + 2
                continue
            if line[i] == '"':
                match = STRING.match(line, i)
                if match:
                    out.append(match.group(0))
                    i = match.end()
                    continue
            if line.startswith('//', i):
                break
            if line.startswith('/*', i):
                in_block, i = True, i + 2
                continue
            out.append(line[i])
            i += 1
        yield number, ''.join(out)


def argb(value):
    value = value.upper()
    if len(value) == 3:
        value = ''.join(c * 2 for c in value)
    return ('FF' + value) if len(value) == 6 else value


def findings_in(code):
    """(kind, value) of each literal on one line of code; value is the ARGB hex
    of a hex literal, else the text found."""
    found = []
    outside_strings = STRING.sub('""', code)
    for value in HASH.findall(code):
        found.append(('colour', argb(value)))
    for value in ARGB.findall(outside_strings):
        if value.upper() not in NOT_COLOURS:
            found.append(('colour', value.upper()))
    for pattern in (CHANNELS, NAMED):
        for match in pattern.finditer(outside_strings if pattern is CHANNELS else code):
            found.append(('colour', match.group(0)))
    for name in GLOBAL.findall(outside_strings):
        found.append(('colour', 'Qt::' + name))
    for literal in STRING.findall(code):
        for match in CSS_FUNCTION.finditer(literal):
            found.append(('colour', match.group(0)))
        for name in CSS_NAME.findall(literal):
            found.append(('colour', name))
        for match in FONT_SIZE.finditer(literal):
            found.append(('font size', match.group(0)))
    return found


def literals():
    """(relative path, line, kind, value) of every literal outside the theme."""
    found = []
    for folder, _, names in os.walk(APP):
        for name in sorted(names):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, ROOT)
            if relative.startswith(OWNERS) or relative in FOREIGN:
                continue
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, code in code_lines(text.read()):
                    for kind, value in findings_in(code):
                        found.append((relative, number, kind, value))
    return found


def describe(finding, values):
    relative, number, kind, value = finding
    if kind == 'colour' and value in values:
        return f'{relative}:{number}: {values[value]} of the palette written as a literal'
    return f'{relative}:{number}: {kind} literal {value}'


class PaletteLiterals(unittest.TestCase):
    def test_the_palette_is_known(self):
        self.assertIn('FFF26623', palette_values())

    def test_each_form_of_literal_is_caught(self):
        cases = [
            ('QColor c = QColor::fromRgba(0xFF3FB950u);', [('colour', 'FF3FB950')]),
            ('PaletteColor c{0x80242736u};', [('colour', '80242736')]),
            ('auto sheet = QStringLiteral("color: #ffffff; border: 1px solid #abc");',
             [('colour', 'FFFFFFFF'), ('colour', 'FFAABBCC')]),
            ('painter.fillRect(r, QColor(0, 0, 0, 60));', [('colour', 'QColor(0,')]),
            ('QColor c = QColor::fromRgbF(0.5, 0.5, 0.5);', [('colour', 'QColor::fromRgbF(0.5,')]),
            ('QColor thumb = QColor(0x9E, 0x9E, 0x9E, 100);', [('colour', 'QColor(0x9E,')]),
            ('QColor c(QStringLiteral("white"));', [('colour', 'QColor c(QStringLiteral("')]),
            ('painter.setPen(Qt::white);', [('colour', 'Qt::white')]),
            ('setStyleSheet("QPushButton { background: %1; color: white; }");', [('colour', 'white')]),
            ('setStyleSheet("background: rgba(0, 0, 0, 0.5);");', [('colour', 'rgba(0')]),
            ('label->setStyleSheet("color: %1; font-size: 12px; font-weight: 600;");',
             [('font size', 'font-size: 12px')]),
            # Not literals: a mask, sample source text, a name, a computed size.
            ('return (argb & 0x00FFFFFFu) | (a << 24);', []),
            ('write("const accent = 0xFF2266FF;");', []),
            ('QString name = "issue #12";', []),
            ('sheet = QStringLiteral("font-size: %1px; background: transparent;");', []),
            ('pixmap.fill(Qt::transparent);', []),
            ('QColor c = ThemeRole::diffAddedBackground;', []),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(findings_in(code), expected)

    def test_comments_are_not_code(self):
        source = 'int a; // 0xFF112233\n/* #ffffff\n   Qt::white */ int b = 1;\nauto s = "http://x"; int c;'
        self.assertEqual([code for _, code in code_lines(source)],
                         ['int a; ', '', ' int b = 1;', 'auto s = "http://x"; int c;'])

    def test_no_literal_is_written_outside_the_theme(self):
        values = palette_values()
        self.assertEqual([describe(finding, values) for finding in literals()], [])


def figures():
    found = literals()
    colours = [f for f in found if f[2] == 'colour']
    sizes = [f for f in found if f[2] == 'font size']
    print(f'colour literals outside the theme: {len(colours)}, distinct {len({f[3] for f in colours})}, '
          f'files {len({f[0] for f in colours})}')
    print(f'literal font sizes in style sheets: {len(sizes)}, files {len({f[0] for f in sizes})}')


if __name__ == '__main__':
    if '--list' in sys.argv:
        values = palette_values()
        print('\n'.join(describe(finding, values) for finding in literals()))
    elif '--figures' in sys.argv:
        figures()
    else:
        sys.exit(unittest.main())
