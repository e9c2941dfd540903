#pragma once
// Stand-in for the context window's outgoing estimate until it lands: the
// model tokens of the message text alone, without the conversation and the
// files that the full estimate adds.

#include "services/ai/conversation_context_helper.h"

#include <QString>

inline qint64 estimateOutgoingContextTokensStandin(const QString& text)
{
    return ConversationContextHelper::instance().estimateTokens(text);
}
