// Whole-line commands: indent, unindent, line comments, duplicate and move.
// Each computes the replacement of a block of whole lines, applies it with one
// replaceRange (so it is one undo entry) and then places the selection.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// What one level of unindenting removes from the line: one leading tab, or
// else its whole leading run of spaces.
qsizetype unindentWidth(const QString& line)
{
    // The tab test comes first, so "\t\tx" gives 1 and keeps its second tab, while "    x" gives
    // 4. In "  \tx" the two spaces go and the tab stays. A line without leading blanks gives 0.
    if (line.startsWith(u'\t'))
        return 1;
    qsizetype width = 0;
    while (width < line.size() && line.at(width) == u' ')
        ++width;
    return width;
}

// Returns the leading whitespace of any kind, tabs included. For a line of nothing but whitespace
// that is the whole line.
QString leadingSpace(const QString& line)
{
    qsizetype end = 0;
    while (end < line.size() && line.at(end).isSpace())
        ++end;
    return line.left(end);
}

} // namespace

// Widens a selection to the whole lines it touches. Both ends are clamped to the document first,
// since a selection may reach past the text. The block leaves out the line break after its last
// line: in "ab\ncd\nef" the selection 1 to 4 gives start 0, end 5 and the text "ab\ncd". The other
// commands rely on this, for example when they look for a neighbouring line at block.end + 1.
ScrivelController::LineBlock ScrivelController::blockOf(const TextSelection& selection) const
{
    const ScalarOffset documentEnd = m_document.end();
    const ScalarOffset start = std::clamp(selection.start(), ScalarOffset(0), documentEnd);
    const ScalarOffset end = std::clamp(selection.end(), start, documentEnd);
    LineBlock block;
    block.start = m_document.getLineStartOffset(m_document.getLineAtOffset(start));
    const qint64 endLine = m_document.getLineAtOffset(end);
    // Offsets count Unicode scalars, while QString::size counts UTF-16 units, so the length has to
    // go through scalarLength or a line with an emoji would end too far right.
    block.end = m_document.getLineStartOffset(endLine) + ScalarOffsets::scalarLength(m_document.getLineText(endLine));
    block.text = m_document.substring(block.start, block.end);
    return block;
}

// A caret alone gets one unit inserted where it stands; only a real selection shifts whole lines.
void ScrivelController::indent()
{
    const TextSelection before = m_view.selection();
    if (before.baseOffset == before.extentOffset) {
        insertAtCurrentCursor(indentUnit());
        return;
    }
    // Typed text still in the buffer goes into the document before the block is read from it.
    m_document.flushBuffer();
    const LineBlock block = blockOf(before);
    const QString unit = indentUnit();
    const qint64 width = unit.size();
    QStringList lines = block.text.split(u'\n');
    for (QString& line : lines)
        line.prepend(unit);
    replaceRange(block.start, block.end, lines.join(u'\n'));
    // The base has one inserted unit before it and the extent one for each line. With a unit of 4
    // over three lines, a selection from 2 to 20 becomes 6 to 32.
    setSelectionSilently({before.baseOffset + width, before.extentOffset + width * lines.size()});
}

void ScrivelController::unindent()
{
    const TextSelection before = m_view.selection();
    m_document.flushBuffer();
    const LineBlock block = blockOf(before);
    QStringList lines = block.text.split(u'\n');
    if (before.isCollapsed()) {
        const qsizetype removed = unindentWidth(lines.first());
        replaceRange(block.start, block.end, lines.first().mid(removed));
        // The caret never leaves its line: in column 1 of a line that loses four spaces it stops
        // at the line's start instead of three places before it.
        setSelectionSilently(TextSelection::collapsed(std::max(before.extentOffset - removed, block.start)));
        return;
    }
    // Lines may lose different widths, so they are summed one by one: lines with 4, 2 and 0
    // leading spaces give first 4 and total 6.
    qint64 first = 0;
    qint64 total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype removed = unindentWidth(lines.at(i));
        lines[i].remove(0, removed);
        if (i == 0)
            first = removed;
        total += removed;
    }
    replaceRange(block.start, block.end, lines.join(u'\n'));
    setSelectionSilently({before.baseOffset - first, before.extentOffset - total});
}

QString ScrivelController::lineCommentPrefix() const
{
    if (!m_document.openedFilePath())
        return QStringLiteral("//");
    const QString path = QString(*m_document.openedFilePath()).replace(u'\\', u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // The extension is whatever follows the last dot, so ".gitignore" yields "gitignore", which is
    // why whole file names appear in the list below.
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    static const QStringList hashed{
        "py", "yaml", "yml", "sh", "bash", "zsh", "rb", "toml", "gitignore", "dockerignore"};
    if (hashed.contains(extension))
        return QStringLiteral("#");
    if (extension == "sql")
        return QStringLiteral("--");
    return QStringLiteral("//");
}

// Treats the block as a unit: the prefix comes off only if every non-blank line has it, otherwise
// each non-blank line gets one. Blank lines are neither counted nor changed.
void ScrivelController::toggleLineComment()
{
    if (m_document.readOnly())
        return;
    const TextSelection before = m_view.selection();
    if (before.start() < ScalarOffset(0) || before.end() < ScalarOffset(0))
        return;
    m_document.flushBuffer();
    const QString prefix = lineCommentPrefix();
    const ScalarOffset documentEnd = m_document.end();
    const ScalarOffset selectionStart = std::min(before.start(), documentEnd);
    ScalarOffset selectionEnd = std::min(before.end(), documentEnd);
    // A selection that ends right after a line break leaves the next line out.
    if (selectionEnd > selectionStart && m_document.characterAt(selectionEnd - 1) == "\n")
        --selectionEnd;
    const LineBlock block = blockOf({selectionStart, selectionEnd});
    QStringList lines = block.text.split(u'\n');

    // In a mixed block, commented lines gain a second prefix: "// a" and "b" become "// // a" and
    // "// b". The next toggle strips one from each and restores the mix.
    bool anyNonBlank = false;
    bool allCommented = true;
    for (const QString& line : std::as_const(lines)) {
        if (line.trimmed().isEmpty())
            continue;
        anyNonBlank = true;
        if (!line.mid(leadingSpace(line).size()).startsWith(prefix))
            allCommented = false;
    }
    const bool commented = anyNonBlank && allCommented;
    // Takes at most one space after the prefix, so "  // x" becomes "  x" and "//x" becomes "x";
    // the indentation is captured to be put back.
    const QRegularExpression marker("^(\\s*)" + QRegularExpression::escape(prefix) + " ?");
    for (QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (commented) {
            const QRegularExpressionMatch match = marker.match(line);
            if (match.hasMatch())
                line = match.captured(1) + line.mid(match.capturedLength());
        } else {
            const QString indentation = leadingSpace(line);
            line = indentation + prefix + " " + line.mid(indentation.size());
        }
    }
    const QString replaced = lines.join(u'\n');
    replaceRange(block.start, block.end, replaced);
    // Selecting the whole rewritten block lets a repeated toggle act on the same lines.
    setSelectionSilently({block.start, block.start + ScalarOffsets::scalarLength(replaced)});
}

TextSelection ScrivelController::duplicateLineRange(const TextSelection& selection) const
{
    if (selection.isCollapsed())
        return selection;
    // Puts the lower offset in the base, whichever way the selection was made.
    return TextSelection{selection.start(), selection.end()};
}

QString ScrivelController::duplicateLineInsertPrefix(const TextSelection& range, const QString& text) const
{
    // Looks at the last selected character, not the offset behind it, which may already lie on the
    // next line. A piece of one line is repeated directly behind itself; anything containing a
    // line break is set off by a new one.
    const bool oneLine = m_document.getLineAtOffset(range.start()) == m_document.getLineAtOffset(std::max(range.end() - 1, ScalarOffset(0)));
    return oneLine && !text.contains(u'\n') ? QString() : QStringLiteral("\n");
}

void ScrivelController::duplicateLine()
{
    if (m_document.readOnly())
        return;
    m_document.flushBuffer();
    const TextSelection before = m_view.selection();
    if (before.isCollapsed()) {
        const LineBlock line = blockOf(before);
        replaceRange(line.end, line.end, "\n" + line.text);
        // Skips the inserted line break, which puts the caret at the start of the copy: for "ab"
        // the copy goes in at 2 and the caret lands at 3.
        setSelectionSilently(TextSelection::collapsed(line.end + 1));
        return;
    }
    const ScalarOffset documentEnd = m_document.end();
    TextSelection range = duplicateLineRange(before);
    range = {std::clamp(range.baseOffset, ScalarOffset(0), documentEnd),
        std::clamp(range.extentOffset, ScalarOffset(0), documentEnd)};
    const QString selected = m_document.substring(range.start(), range.end());
    const QString inserted = duplicateLineInsertPrefix(range, selected) + selected;
    replaceRange(range.end(), range.end(), inserted);
    setSelectionSilently(TextSelection::collapsed(range.end() + ScalarOffsets::scalarLength(inserted)));
}

void ScrivelController::moveLineUp()
{
    if (m_document.readOnly())
        return;
    m_document.flushBuffer();
    const TextSelection before = m_view.selection();
    const LineBlock block = blockOf(before);
    if (block.start == ScalarOffset(0))
        return;
    const ScalarOffset aboveStart = m_document.getLineStartOffset(m_document.getLineAtOffset(block.start - 1));
    const QString above = m_document.substring(aboveStart, block.start - 1);
    // Both parts are rewritten in one replacement with the break between them, so this also works
    // for a last line without a trailing break: "ab\ncd" becomes "cd\nab", and the selection
    // shifts by 0 - 3 = -3.
    replaceRange(aboveStart, block.end, block.text + "\n" + above);
    const qint64 shift = aboveStart - block.start;
    setSelectionSilently({before.baseOffset + shift, before.extentOffset + shift});
}

void ScrivelController::moveLineDown()
{
    if (m_document.readOnly())
        return;
    m_document.flushBuffer();
    const TextSelection before = m_view.selection();
    const LineBlock block = blockOf(before);
    // Stops on the last line, and also when only an empty line follows: in "ab\n" block.end + 1 is
    // 3, the document's end.
    if (block.end + 1 >= m_document.end())
        return;
    const qint64 belowLine = m_document.getLineAtOffset(block.end + 1);
    const QString below = m_document.getLineText(belowLine);
    const ScalarOffset belowEnd = block.end + 1 + ScalarOffsets::scalarLength(below);
    replaceRange(block.start, belowEnd, below + "\n" + block.text);
    // The block moves right by the line that jumped above it plus one break: 3 for "cd".
    const qint64 shift = ScalarOffsets::scalarLength(below) + 1;
    setSelectionSilently({before.baseOffset + shift, before.extentOffset + shift});
}
