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

// The code of the newest verification mail in a folder. Mails written at the
// same clock time sort by a random part of their names, so the newest is the
// one this reader had not seen before.
class NewestMailedCode {
public:
    QString of(const QStringList& mails)
    {
        for (const QString& mail : mails)
            if (!m_seen.contains(mail) && !mailedVerificationCode(mail).isEmpty())
                m_last = mailedVerificationCode(mail);
        m_seen = mails;
        return m_last;
    }

private:
    QStringList m_seen;
    QString m_last;
};
