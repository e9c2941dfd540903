/*
 * Paints a grid of code samples, each in a rounded cell with a title strip, line numbers and
 * highlighted text. The constructor sets the backdrop and starts loading the editor font, then
 * asks for a repaint once that attempt ends. Each paint works out the grid from the widget's
 * current size and builds a new highlighter per cell, so no layout or highlighting state is kept
 * between paints.
 */
#include "widgets/project_editor_view/editor_highlight_gallery_view.h"

#include "infra/crash/guarded_scope.h"
#include "services/scrivel/syntax_highlighter.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/editor_font_helper.h"
#include "services/ide/scriv_editor_language_mapper.h"
#include "services/ide/scriv_editor_theme_mapper.h"

#include <QPainter>
#include <QPointer>
#include <QTextLayout>

namespace {

// The pointers refer to string literals, which live as long as the program; the text is decoded as
// UTF-8 while painting.
struct Fixture {
    const char* title;
    // Not just a caption: the highlighting language is looked up from this path.
    const char* path;
    // Lines are split at each newline with empty parts kept, so a trailing newline would show up
    // as an extra numbered, empty line.
    const char* code;
};

// The same greeting in every language.
const Fixture fixtures[] = {
    {"Dart", "lib/greeter.dart",
     "/// Greets a user by name.\n"
     "class Greeter extends Base {\n"
     "  final String name = 'Ada'; // who\n"
     "  @override\n"
     "  void greet(int times) => print(\"Hi $name\" * 2);\n"
     "}"},
    {"TypeScript", "src/greeter.ts",
     "/** Greets a user by name. */\n"
     "export interface Greeter { name: string }\n"
     "export function greet(g: Greeter, times = 2): string {\n"
     "  const re = /^[A-Z]/; // capitalised\n"
     "  return `Hi ${g.name}`.repeat(times) + null;\n"
     "}"},
    {"JavaScript", "src/greeter.js",
     "// Greets a user by name.\n"
     "class Greeter extends Base {\n"
     "  greet(times = 2) {\n"
     "    return 'Hi ' + this.name.repeat(0x2) + true;\n"
     "  }\n"
     "}"},
    {"HTML", "web/greeter.html",
     "<!-- Greets a user by name. -->\n"
     "<section id=\"greeter\" class=\"card\">\n"
     "  <h2 data-times=\"2\">Hi &amp; welcome</h2>\n"
     "  <p>Hello, <em>Ada</em></p>\n"
     "</section>"},
    {"CSS", "web/greeter.css",
     "/* Greets a user by name. */\n"
     ".greeter > h2:hover, #main a {\n"
     "  margin: 0 -2px 1.5em;\n"
     "  color: #f26623 !important;\n"
     "}"},
    {"JSON", "greeter.json",
     "{\n"
     "  \"name\": \"Ada\",\n"
     "  \"times\": 2,\n"
     "  \"polite\": true,\n"
     "  \"title\": null\n"
     "}"},
    {"YAML", "greeter.yaml",
     "# Greets a user by name.\n"
     "greeter:\n"
     "  name: \"Ada\"\n"
     "  times: 2\n"
     "  polite: true\n"
     "  tags: [a, b]"},
};

constexpr int columns = 2;
constexpr double margin = 12;
constexpr double gap = 8;
constexpr double titleHeight = 24;
constexpr double fontSize = 13;

} // namespace

EditorHighlightGalleryView::EditorHighlightGalleryView(QWidget* parent)
    : QWidget(parent)
{
    // Has Qt fill the widget with the palette's Window colour before paintEvent, which itself
    // paints only the cells and not the margins or gaps.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor::fromRgba(0xFF12121AU));
    setPalette(colors);
    // The pointer is passed as a parameter, so it is kept in the coroutine's frame across the
    // wait. It turns null if the view is destroyed while the font is loading, and the update is
    // then skipped. A failed load is swallowed and still leads to a repaint.
    GuardedScope::start([](QPointer<EditorHighlightGalleryView> self) -> QCoro::Task<void> {
        try {
            auto loading = EditorFontHelper::ensureLoaded();
            co_await loading;
        } catch (...) {
        }
        if (self)
            self->update();
    }(this));
}

void EditorHighlightGalleryView::paintEvent(QPaintEvent*)
{
    const CodeEditorThemePalette& theme = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounds up so that a partly filled last row counts: 7 fixtures in 2 columns give (7 + 2 - 1)
    // / 2 = 4 rows.
    const int rows = (int(std::size(fixtures)) + columns - 1) / columns;
    // At a width of 832 each cell gets (832 - 24 - 8) / 2 = 400 px.
    const double cellWidth = (width() - 2 * margin - (columns - 1) * gap) / columns;
    const double cellHeight = (height() - 2 * margin - (rows - 1) * gap) / rows;
    const double lineHeight = fontSize * CodeEditorThemePalette::lineHeight;
    for (int index = 0; index < int(std::size(fixtures)); ++index) {
        const Fixture& fixture = fixtures[index];
        // Cells fill row by row: index 5 lands in column 1, row 2, counted from zero.
        const QRectF cell(margin + (index % columns) * (cellWidth + gap),
                          margin + (index / columns) * (cellHeight + gap), cellWidth, cellHeight);
        // The pen set for the previous cell's title is still active here and would outline the
        // fills.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(theme.background));
        painter.drawRoundedRect(cell, 8, 8);
        painter.setBrush(QColor::fromRgba(theme.gutterBackground));
        painter.drawRoundedRect(QRectF(cell.topLeft(), QSizeF(cell.width(), titleHeight)), 8, 8);
        painter.setPen(QColor::fromRgba(theme.activeLineNumberColor));
        // Drawing at a point places the text's baseline there, 16 px below the cell's top and so
        // inside the 24 px strip.
        painter.drawText(cell.adjusted(12, 0, -12, 0).topLeft() + QPointF(0, 16),
                         QStringLiteral("%1 — %2").arg(QString::fromUtf8(fixture.title),
                                                       QString::fromUtf8(fixture.path)));

        const auto language = ScrivEditorLanguageMapper::forRelativePath(QString::fromUtf8(fixture.path));
        SyntaxHighlighter highlighter(ScrivEditorThemeMapper::textStyle(theme),
                                      ScrivEditorThemeMapper::editorTheme(theme), {}, language.language,
                                      language.languageId);
        const QStringList lines = QString::fromUtf8(fixture.code).split(QLatin1Char('\n'));
        // The callback holds the lines by reference, so they must stay alive while paragraphs are
        // built. Past the last line it answers an empty string.
        highlighter.setDocumentLines([&lines](int line) { return line < lines.size() ? lines.at(line) : QString(); });
        painter.save();
        // Cuts off code that is too long or too wide for its cell. The restore after the lines is
        // needed, or the next cell would be clipped to this one.
        painter.setClipRect(cell.adjusted(0, titleHeight, 0, 0));
        for (int line = 0; line < lines.size(); ++line) {
            const QPointF origin(cell.left() + 12, cell.top() + titleHeight + 4 + line * lineHeight);
            painter.setPen(QColor::fromRgba(theme.lineNumberColor));
            painter.drawText(QRectF(origin.x(), origin.y(), 20, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(line + 1));
            // The highlighter takes the zero-based line, while the number drawn beside it starts
            // at 1.
            const auto paragraph = highlighter.buildHighlightedParagraph(
                line, lines[line], QTextOption(), EditorFontHelper::family(), std::nullopt, fontSize);
            // Centres the text in its line slot: a 16 px layout line in a 20 px slot moves down 2
            // px.
            const double top = (lineHeight - paragraph->lineAt(0).height()) / 2;
            paragraph->draw(&painter, origin + QPointF(32, top));
        }
        painter.restore();
    }
}
