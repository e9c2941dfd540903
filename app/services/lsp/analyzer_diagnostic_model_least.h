#pragma once
// Least form of one analyzer diagnostic until the diagnostics store brings the
// real model: the fields the verification and analyzer runs read, and the
// reader of one `dart analyze` output line.

#include <QString>

struct AnalyzerDiagnosticModel {
    // Project-relative or as reported.
    QString file;
    // 1-based; 0 when not given.
    int line = 0;
    int column = 0;
    QString message;
    // "error", "warning", "info" or "hint".
    QString severity;
    QString code;

    bool isError() const { return severity == QLatin1String("error"); }

    // "severity • file:line:column • message[ • code]": parts split at "•"
    // and trimmed; fewer than three parts give an "info" diagnostic without
    // file holding the whole line; a location that does not read as
    // file:line:column is the file with line and column 0; the code stays
    // part of the message.
    static AnalyzerDiagnosticModel fromAnalyzeLine(const QString& line);

    bool operator==(const AnalyzerDiagnosticModel&) const = default;
};
