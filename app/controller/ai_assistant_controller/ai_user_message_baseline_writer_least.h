#pragma once
// Least form of writing a user message's file baselines to its stored
// document, until the message document writes land: the baselines stay on
// the message in memory (the transcript keeps them) and the write completes
// at once.

#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QString>

class AiUserMessageBaselineWriterLeast {
public:
    QCoro::Task<void> persist(QString, FileBaselines) const { co_return; }
};
