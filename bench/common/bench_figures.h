#pragma once
// Small figures every benchmark prints: the median of its rounds and the peak
// resident memory of a process.

#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

// The middle value of the rounds (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Peak resident memory of a process in MiB ("self" for this one), from /proc;
// 0 when it cannot be read.
inline double peakResidentMiB(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg
// gives them ("0.52 0.58 0.59"); empty when it cannot be read.
inline QString loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}
