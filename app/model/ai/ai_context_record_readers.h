#pragma once
// Lenient readers of the records a chat document carries for the agent's
// context (working memory, harness checkpoint): a value of the wrong kind
// reads as absent, never as an error.

#include <QStringList>
#include <QVariant>

namespace AiContextRecordReaders {

// Only a list: each element as text, trimmed; blanks and repeats dropped (the
// first occurrence stays). Anything else gives an empty list.
QStringList distinctTrimmedTexts(const QVariant& value);
// A number rounded to an integer; 0 when absent or not a number.
qint64 roundedMilliseconds(const QVariant& value);
// A member as text (numbers and flags in their text form); empty when
// absent, null, a list or a map.
QString text(const QVariant& value);

} // namespace AiContextRecordReaders
