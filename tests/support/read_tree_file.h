#pragma once
// Reads one file of a temporary project tree as UTF-8 text; empty when it
// cannot be read.

#include <QFile>
#include <QString>

inline QString readTreeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
