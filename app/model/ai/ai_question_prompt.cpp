/*
 * Picks one option and returns a pointer into the prompt's own list, valid only while that list
 * stays unchanged.
 */
#include "model/ai/ai_question_prompt.h"

const AiQuestionOption* AiQuestionPrompt::recommendedOption() const
{
    for (const AiQuestionOption& option : options) {
        if (option.recommended)
            return &option;
    }
    return options.isEmpty() ? nullptr : &options.first();
}
