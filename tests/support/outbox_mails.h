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
