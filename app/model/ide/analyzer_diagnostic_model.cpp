/*
 * Reads one line of analyzer output into a diagnostic by splitting it at the bullet character.
 */
#include "model/ide/analyzer_diagnostic_model.h"

#include <QRegularExpression>
#include <QStringList>

AnalyzerDiagnosticModel AnalyzerDiagnosticModel::fromAnalyzeLine(const QString& line)
{
    QStringList parts = line.split(QChar(0x2022));
    for (QString& part : parts)
        part = part.trimmed();
    AnalyzerDiagnosticModel model;
    if (parts.size() < 3) {
        model.message = line.trimmed();
        model.severity = QStringLiteral("info");
        return model;
    }
    model.severity = parts[0].toLower();
    // The message may hold bullets itself and may be followed by a code, so the rest is joined
    // again: "error • lib/a.dart:3:5 • Bad call • some_code" keeps "Bad call • some_code".
    model.message = parts.mid(2).join(QStringLiteral(" \u2022 "));
    // The greedy first group leaves just the last two numbers out of the path, so "C:/a.dart:3:5"
    // gives "C:/a.dart", 3 and 5.
    static const QRegularExpression location(QStringLiteral("^(.+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch match = location.match(parts[1]);
    if (match.hasMatch()) {
        model.file = match.captured(1);
        model.line = match.captured(2).toInt(); // 0 when it does not parse
        model.column = match.captured(3).toInt();
    } else {
        model.file = parts[1];
    }
    return model;
}
