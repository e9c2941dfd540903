#pragma once
// Stand-in for the turn helper's fingerprint of the transcript list's rows
// until it lands: a hash over each message's id, role, delivery status and
// text, the header flag and whether the streaming row is shown. Any change
// that a row must show changes it.

#include "model/message/message_model.h"

#include <QList>

namespace AiAppLifecycleTurnHelper {
quint64 chatListChildFingerprint(const QList<MessageModel>& messages, bool hasHeader, bool streaming);
}
