#pragma once
// The diagnostic record every static web check writes: column 1, no end
// column, no source.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QString>

enum class WebCheckSeverity { error, warning };

inline AnalyzerDiagnosticModel webCheckDiagnostic(const QString& file, int line, const QString& message,
                                                  WebCheckSeverity severity)
{
    return AnalyzerDiagnosticModel{file,
                                   line,
                                   1,
                                   message,
                                   severity == WebCheckSeverity::error ? QStringLiteral("error") : QStringLiteral("warning"),
                                   0,
                                   QString()};
}
