#pragma once
// The toolkit's input-method event read as one edit of the platform's value:
// the composing text lives inside the value, marked by its composing range,
// as the text-input bridge expects.

#include "services/scrivel/text_input_value.h"

class QInputMethodEvent;

TextInputDelta inputMethodEventDelta(const TextInputValue& platform, const QInputMethodEvent& event);
