#pragma once
// Whether the composer's caret touches a committed mention token (an "@file"
// or "/command" the user already picked), so a typed trigger inside one opens
// no menu.
//
// Least behaviour until the mention token scan lands: no committed token is
// recognised, so the caret never touches one.

#include <QString>

namespace AiComposerCommittedTokenLeast {
// The caret lies after a committed token's start and at or before its end.
bool cursorTouches(int cursor, const QString& text);
} // namespace AiComposerCommittedTokenLeast
