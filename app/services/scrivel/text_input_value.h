#pragma once
// The platform text input's side of the editor: the editing value the platform
// holds, the edits it reports, and the two neighbours the controller talks to
// (the connection and the focus). Offsets in these values are UTF-16 code
// units of the value's text (Utf16Offset); the controller converts them at its
// border.

#include "services/scrivel/text_position.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

// A range of a value's text, [start, end); -1 at both ends stands for none.
struct Utf16Range {
    Utf16Offset start;
    Utf16Offset end;

    static Utf16Range collapsed(Utf16Offset offset) { return {offset, offset}; }
    static Utf16Range none() { return collapsed(Utf16Offset(-1)); }
    bool isEmpty() const { return start == end; }
    bool operator==(const Utf16Range&) const = default;
};

// The platform's selection in a value's text; -1 at both ends stands for none.
struct Utf16Selection {
    Utf16Offset baseOffset;
    Utf16Offset extentOffset;

    static Utf16Selection collapsed(Utf16Offset offset) { return {offset, offset}; }
    Utf16Offset start() const { return std::min(baseOffset, extentOffset); }
    Utf16Offset end() const { return std::max(baseOffset, extentOffset); }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    bool operator==(const Utf16Selection&) const = default;
};

// A composing range is active when both ends are >= 0 and they differ.
inline bool isActiveComposing(const Utf16Range& range)
{
    return range.start.value() >= 0 && range.end.value() >= 0 && range.start != range.end;
}

// A range ordered and clamped to a text of `size` units.
Utf16Range orderedRange(Utf16Range range, qint64 size);
// The lengths of the longest common prefix of two texts and of their longest
// common suffix in what remains, never splitting a surrogate pair.
std::pair<qint64, qint64> commonPrefixAndSuffix(const QString& a, const QString& b);

struct TextInputValue {
    QString text;
    Utf16Selection selection = Utf16Selection::collapsed(Utf16Offset(-1));
    Utf16Range composing = Utf16Range::none();
    bool operator==(const TextInputValue&) const = default;
};

// One edit the platform reports: `range` (UTF-16, of oldText) becomes `text`;
// afterwards the value holds `selection` and `composing`.
struct TextInputDelta {
    enum class Kind { insertion, deletion, replacement, selectionOnly };
    Kind kind = Kind::selectionOnly;
    QString oldText;
    Utf16Range range;
    QString text;
    Utf16Selection selection = Utf16Selection::collapsed(Utf16Offset(-1));
    Utf16Range composing = Utf16Range::none();

    // The delta that turns `before` into `after`, given the first and last
    // UTF-16 positions of `before` that may have changed (the edit is kept
    // inside them even where repeated characters would let it slide).
    static TextInputDelta between(
        const TextInputValue& before, const TextInputValue& after, Utf16Offset low, Utf16Offset high);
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
