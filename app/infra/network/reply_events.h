#pragma once
// Waiting for a network reply's next event inside a coroutine.

#include <QCoro/QCoroTask>

class QNetworkReply;

// Resumes the waiting coroutine on the reply's next readyRead, finished or
// redirect (its headers changed), or at once when data is waiting or the reply
// is finished. Aborting the reply (a time limit) ends the wait through
// finished. The reply must outlive the wait.
QCoro::Task<void> nextReplyEvent(QNetworkReply* reply);
