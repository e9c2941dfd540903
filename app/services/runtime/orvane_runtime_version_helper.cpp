// The one version comparison of the toolchain.
#include "services/runtime/orvane_runtime_version_helper.h"

#include <QStringList>

QString OrvaneRuntimeVersionHelper::normalize(const QString& version)
{
    QString text = version.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    qsizetype start = 0;
    while (start < text.size() && QStringLiteral("~^<>=").contains(text.at(start)))
        ++start;
    text = text.mid(start);
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.left(space);
}

QList<int> OrvaneRuntimeVersionHelper::parts(const QString& version)
{
    QList<int> result;
    const QStringList pieces = normalize(version).split(QLatin1Char('.'));
    for (const QString& piece : pieces) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        // A piece that does not parse keeps its place as 0, so the later parts do not shift left.
        // An empty version splits into one empty piece and gives a single 0.
        result.append(ok ? value : 0);
    }
    return result;
}

bool OrvaneRuntimeVersionHelper::isAtLeast(const QString& version, const QString& minimum)
{
    const QList<int> have = parts(version);
    const QList<int> need = parts(minimum);
    for (int i = 0; i < 3; ++i) {
        // A missing part counts as 0, so "3" equals "3.0.0".
        const int a = i < have.size() ? have.at(i) : 0;
        const int b = i < need.size() ? need.at(i) : 0;
        // The first part that differs decides, compared as numbers: 22.9.0 against 22.13.1 stops
        // at 9 < 13 and gives false.
        if (a != b)
            return a > b;
    }
    return true;
}
