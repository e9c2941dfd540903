/*
 * Reads one analyzer output line by taking severity and location off the front of its split parts,
 * then joining the rest into the message.
 */
#include "services/lsp/analyzer_diagnostic_model_least.h"

#include <QRegularExpression>
#include <QStringList>

AnalyzerDiagnosticModel AnalyzerDiagnosticModel::fromAnalyzeLine(const QString& line)
{
    QStringList parts = line.split(QChar(u'•'));
    for (QString& part : parts)
        part = part.trimmed();
    AnalyzerDiagnosticModel model;
    if (parts.size() < 3) {
        model.severity = QStringLiteral("info");
        model.message = line.trimmed();
        return model;
    }
    model.severity = parts.takeFirst().toLower();
    const QString location = parts.takeFirst();
    static const QRegularExpression fileLineColumn(QStringLiteral("^(.+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch match = fileLineColumn.match(location);
    if (match.hasMatch()) {
        model.file = match.captured(1);
        model.line = match.captured(2).toInt();
        model.column = match.captured(3).toInt();
    } else {
        model.file = location;
    }
    model.message = parts.join(QStringLiteral(" • "));
    return model;
}
