#pragma once
// The texts of the mails in a mail-outbox folder, oldest first.

#include <QDir>
#include <QFile>
#include <QStringList>

inline QStringList outboxMails(const QString& folder)
{
    QStringList texts;
    QDir outbox(folder);
    for (const QString& name : outbox.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile file(outbox.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

// The verification code a mail carries (the five digits after its title), or
// empty for a mail without one.
inline QString mailedVerificationCode(const QString& mail)
{
    const QString marker = QStringLiteral("Your verification code\r\n\r\n");
    const qsizetype at = mail.indexOf(marker);
    return at < 0 ? QString() : mail.mid(at + marker.size(), 5);
}
