#pragma once
// When a typed "/" or "@" opens the composer's context menu: the trigger
// character stands at the start of the text or after white space, and no
// white space lies between it and the caret. Offsets count UTF-16 code units.

#include <QString>

#include <optional>

struct AiComposerSlashTrigger {
    // "@" or "/".
    QString trigger;
    // Offset of the trigger character.
    int start = 0;
    // The caret it was found at.
    int cursor = 0;
    // The text between the trigger character and the caret (may be empty).
    QString query;

    bool operator==(const AiComposerSlashTrigger&) const = default;

    // None when the caret lies outside the text or no trigger ends at it; with
    // `ignoreInsideCommittedTokens`, also none when the caret touches a
    // committed mention token.
    static std::optional<AiComposerSlashTrigger> detect(int cursor, const QString& text,
                                                        bool ignoreInsideCommittedTokens = false);
    // The caret lies after a committed token's start and at or before its end.
    static bool cursorTouchesCommittedToken(int cursor, const QString& text);
};
