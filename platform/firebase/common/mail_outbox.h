#pragma once
// The local backend's mail: every message is written as one .eml file (RFC 5322,
// UTF-8 plain text) into the outbox folder instead of being delivered. File names
// come from the time and a random part, never from the message.
//
// Header fields refuse line breaks and control characters, so a caller's text can
// never add a header or a recipient.

#include "firebase/common/local_result.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase {

struct OutgoingMail {
    QString to;      // one address
    QString subject; // one line
    QString text;    // the plain-text body
};

class MailOutbox {
public:
    static inline const QString folderName = QStringLiteral("outbox");

    // `clock` dates the messages (the system clock when empty).
    MailOutbox(QString folder, QString fromAddress, std::shared_ptr<platform::firebase::StoreClock> clock = {});

    const QString& folder() const { return m_folder; }
    // Writes the message; answers the path of its file.
    LocalResult<QString> send(const OutgoingMail& mail);

    // The one rule for an e-mail address in the backend (the account registry
    // uses it too): one "local@domain.tld" of at most 254 characters, without
    // spaces, controls or the characters that would make it a list or a header.
    static bool isMailAddress(const QString& address);

private:
    QString m_folder;
    QString m_from;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
};

} // namespace orvane::platform::firebase
