#pragma once
// The platform text input's side of the editor: the editing value the platform
// holds, the edits it reports, and the two neighbours the controller talks to
// (the connection and the focus). Offsets in these values are UTF-16 code
// units of the value's text; the controller converts them at its border.

#include "services/scrivel/text_selection.h"

#include <QList>
#include <QString>

#include <utility>

// A composing range is active when both ends are >= 0 and they differ.
inline bool isActiveComposing(const TextRange& range)
{
    return range.start >= 0 && range.end >= 0 && range.start != range.end;
}

// A range ordered and clamped to a text of `size` units.
TextRange orderedRange(TextRange range, qint64 size);
// The lengths of the longest common prefix of two texts and of their longest
// common suffix in what remains, never splitting a surrogate pair.
std::pair<qint64, qint64> commonPrefixAndSuffix(const QString& a, const QString& b);

struct TextInputValue {
    QString text;
    TextSelection selection = TextSelection::collapsed(-1);
    TextRange composing = TextRange::collapsed(-1);
    bool operator==(const TextInputValue&) const = default;
};

// One edit the platform reports: `range` (UTF-16, of oldText) becomes `text`;
// afterwards the value holds `selection` and `composing`.
struct TextInputDelta {
    enum class Kind { insertion, deletion, replacement, selectionOnly };
    Kind kind = Kind::selectionOnly;
    QString oldText;
    TextRange range;
    QString text;
    TextSelection selection = TextSelection::collapsed(-1);
    TextRange composing = TextRange::collapsed(-1);

    // The delta that turns `before` into `after`, given the first and last
    // UTF-16 positions of `before` that may have changed (the edit is kept
    // inside them even where repeated characters would let it slide).
    static TextInputDelta between(const TextInputValue& before, const TextInputValue& after, qint64 low, qint64 high);
    // The platform's rule: the range of `value`'s text replaced, the
    // delta's selection and composing taken.
    TextInputValue applyTo(const TextInputValue& value) const;
};

// The platform's connection while it is attached.
class ScrivelTextInputConnection {
public:
    virtual ~ScrivelTextInputConnection() = default;
    // Attached and the platform's current connection.
    virtual bool isCurrent() const = 0;
    virtual void setEditingState(const TextInputValue& value) = 0;
    virtual void connectionClosedReceived() = 0;
};

// The keyboard focus of the editor that owns the controller.
class ScrivelInputFocus {
public:
    virtual ~ScrivelInputFocus() = default;
    virtual bool hasFocus() const = 0;
    virtual void requestFocus() = 0;
    virtual void unfocus() = 0;
};
