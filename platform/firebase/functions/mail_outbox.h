#pragma once
// The local backend's mail: every message is written as one .eml file (RFC 5322,
// UTF-8 plain text) into the outbox folder instead of being delivered. File names
// come from the time and a random part, never from the message.
//
// Header fields refuse line breaks and control characters, so a caller's text can
// never add a header or a recipient.

#include "firebase/local_result.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace orvane::firebase {

struct OutgoingMail {
    QString to;      // one address
    QString subject; // one line
    QString text;    // the plain-text body
};

class MailOutbox {
public:
    using Clock = std::function<QDateTime()>;
    static inline const QString folderName = QStringLiteral("outbox");

    MailOutbox(QString folder, QString fromAddress, Clock clock = {});

    const QString& folder() const { return m_folder; }
    // Writes the message; answers the path of its file.
    LocalResult<QString> send(const OutgoingMail& mail);

    static bool isMailAddress(const QString& address);

private:
    QString m_folder;
    QString m_from;
    Clock m_clock;
};

} // namespace orvane::firebase
