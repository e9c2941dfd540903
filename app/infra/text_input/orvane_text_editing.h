#pragma once
// The desktop keyboard rules of the kit's text field, as plain functions over
// a key press and a text value, so they are the same for one-line and
// multi-line editors:
//  - Control or Command + A (without Shift) selects the whole text;
//  - Shift+Enter breaks the line in a multi-line field;
//  - Enter submits a multi-line field that submits on Enter;
//  - every other key, and every key repeat, is left to the editor.
// Command is Qt::ControlModifier and Control is Qt::MetaModifier.

#include <QString>
#include <Qt>

#include <optional>

// A text with its selection (base and extent, UTF-16 offsets, -1 for none)
// and its composing range (-1 for none).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;
    bool operator==(const TextEditingValue&) const = default;
};

namespace OrvaneTextEditing {

enum class KeyAction { PassOn, SelectAll, LineBreak, Submit };

// What the Enter key announces for the field (an input method shows it).
enum class TextInputAction { Unspecified, Send, Newline };

struct FieldTraits {
    bool multiline = false;
    bool submitOnEnter = false;
};

// A field is multi-line when it has no line limit or more than one line.
bool isMultiline(std::optional<int> maxLines);
// Absent means: submit on Enter exactly when there is a submit action.
bool submitsOnEnter(std::optional<bool> submitOnEnter, bool hasSubmitAction);
TextInputAction effectiveInputAction(std::optional<TextInputAction> given, FieldTraits traits);

// The rule for one key event. Only key-down events that are not repeats are
// looked at.
KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, FieldTraits traits);

// Replaces the selected range by a line break and puts the caret after it,
// clearing any composing range. None when the value has no selection (a
// negative start or end); offsets beyond the text are clamped to it.
std::optional<TextEditingValue> insertLineBreak(const TextEditingValue& value);

} // namespace OrvaneTextEditing
