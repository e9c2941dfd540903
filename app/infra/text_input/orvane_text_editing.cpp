#include "infra/text_input/orvane_text_editing.h"

#include <algorithm>

namespace OrvaneTextEditing {

bool isMultiline(std::optional<int> maxLines)
{
    return !maxLines || *maxLines > 1;
}

bool submitsOnEnter(std::optional<bool> submitOnEnter, bool hasSubmitAction)
{
    return submitOnEnter.value_or(hasSubmitAction);
}

TextInputAction effectiveInputAction(std::optional<TextInputAction> given, FieldTraits traits)
{
    if (given)
        return *given;
    if (traits.submitOnEnter && traits.multiline)
        return TextInputAction::Send;
    if (traits.multiline)
        return TextInputAction::Newline;
    return TextInputAction::Unspecified;
}

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, FieldTraits traits)
{
    if (autoRepeat)
        return KeyAction::PassOn;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (key == Qt::Key_A) {
        const bool command = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
        return command && !shift ? KeyAction::SelectAll : KeyAction::PassOn;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return KeyAction::PassOn;
    if (shift)
        return traits.multiline ? KeyAction::LineBreak : KeyAction::PassOn;
    return traits.submitOnEnter && traits.multiline ? KeyAction::Submit : KeyAction::PassOn;
}

std::optional<TextEditingValue> insertLineBreak(const TextEditingValue& value)
{
    const int start = std::min(value.selectionBase, value.selectionExtent);
    const int end = std::max(value.selectionBase, value.selectionExtent);
    if (start < 0 || end < 0)
        return std::nullopt;
    const int length = int(value.text.size());
    const int from = std::clamp(start, 0, length);
    const int to = std::clamp(end, 0, length);
    TextEditingValue result;
    result.text = value.text.left(from) + QLatin1Char('\n') + value.text.mid(to);
    result.selectionBase = result.selectionExtent = from + 1;
    return result;
}

} // namespace OrvaneTextEditing
