#pragma once
// Least form of the chat edits the history menu and the tab strip call,
// until the controller offers them: rename, pin and favourite write the
// changed chat (a draft only in memory, a stored chat through the session's
// chat document write, which puts the old copy back when it fails); delete
// closes the chat's tab and deletes its chat document, putting the chat back
// in the list when the delete fails. The chat's messages are left in place.

#include "model/chat/chat_session_model.h"

#include <QCoro/QCoroTask>

class ControllerAiAssistant;

namespace AiChatSessionEditsLeast {

QCoro::Task<void> updateChat(ControllerAiAssistant& assistant, QString chatId, ChatSessionModel::Changes changes);
QCoro::Task<void> deleteChat(ControllerAiAssistant& assistant, QString chatId);

} // namespace AiChatSessionEditsLeast
