#pragma once
// One chat message of the context tests: its id, role and text.

#include "model/message/message_model.h"

inline MessageModel contextMessage(const QString& id, MessageRole role, const QString& content)
{
    MessageModel m;
    m.uid = id;
    m.role = role;
    m.content = content;
    return m;
}
