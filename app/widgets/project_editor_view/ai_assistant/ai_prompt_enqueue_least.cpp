/*
 * Hands a non-blank prompt to the assistant and returns at once; a coroutine waits for the answer
 * and restores the text on refusal.
 */
#include "widgets/project_editor_view/ai_assistant/ai_prompt_enqueue_least.h"

#include "controller/ai_assistant_controller/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/crash/guarded_scope.h"

#include <QPointer>

namespace AiPromptEnqueueLeast {

bool enqueuePrompt(ControllerAiAssistant& assistant, const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    // The pointer and text are parameters, not captures: they live in the coroutine's frame, while
    // captures would die with the temporary lambda.
    GuardedScope::start([](QPointer<ControllerAiAssistant> assistant, QString text) -> QCoro::Task<void> {
        auto sending = assistant->sendPrompt(text);
        const std::optional<QString> refusal = co_await sending;
        // The assistant may be gone after the wait, and a newer draft is not overwritten.
        if (refusal && assistant && assistant->composerDraft().promptText().isEmpty())
            assistant->composerDraft().setPromptText(text);
    }(QPointer<ControllerAiAssistant>(&assistant), text));
    return true;
}

} // namespace AiPromptEnqueueLeast
