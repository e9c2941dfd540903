// The controller's side of completion. Until completion is built, no popup is
// ever shown; the identifier rule it shares with the edit commands is here.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace {

bool isIdentifierCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'
        || (u >= 0x0590 && u <= 0x06FF) || (u >= 0x08A0 && u <= 0x08FF);
}

} // namespace

void ScrivelController::closeSuggestions()
{
    suggestionsNotifier.reset();
}

QString ScrivelController::getCurrentWordPrefixAt(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, length());
    if (offset == 0)
        return {};
    const qint64 line = getLineAtOffset(offset);
    const QString text = getLineText(line);
    const qint64 column = std::clamp<qint64>(offset - getLineStartOffset(line), 0, ScalarOffsets::scalarLength(text));
    if (column == 0)
        return {};
    const qsizetype end = ScalarOffsets::scalarToStringIndex(text, column);
    qsizetype start = end;
    while (start > 0 && isIdentifierCharacter(text.at(start - 1)))
        --start;
    // A run that starts with a digit is a number, not a word.
    if (start == end || (text.at(start) >= u'0' && text.at(start) <= u'9'))
        return {};
    return text.mid(start, end - start);
}
