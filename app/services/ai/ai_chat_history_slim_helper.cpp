/*
 * Recognises omission markers, with a plain substring test that spares texts without "[omitted"
 * the trim and the regular expression.
 */
#include "services/ai/ai_chat_history_slim_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

bool AiChatHistorySlimHelper::isOmittedPlaceholder(QStringView text)
{
    if (text == u"\u0001")
        return true;
    static const JsRegex omittedNote(u"^\\[omitted\\s+\\d+\\s+chars\\]$");
    return text.contains(u"[omitted") && omittedNote.hasMatch(jsTrim(text));
}
