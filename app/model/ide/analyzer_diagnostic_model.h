#pragma once
// One diagnostic as the whole application keeps it: from a language server,
// a line of analyzer output, a static web check or the assistant's
// verification. Every field is always set.

#include <QString>

struct AnalyzerDiagnosticModel {
    QString file; // project-relative with "/", empty when absent
    int line = 0; // 1-based, 0 when absent
    int column = 0; // 1-based, 0 when absent
    QString message;
    QString severity; // lower case: "error", "warning", "info" (the analyzer parser may give other words)
    int endColumn = 0; // 1-based end on the range's last line, 0 when absent
    QString source; // the language server id, empty for analyzer output and web checks

    bool operator==(const AnalyzerDiagnosticModel&) const = default;
    bool isError() const { return severity == QLatin1String("error"); }

    // One line of `dart analyze` output: "severity • path:line:column •
    // message [• code …]". A line of another shape still gives a record
    // ("info" with the whole line as its message, or the location unparsed).
    static AnalyzerDiagnosticModel fromAnalyzeLine(const QString& line);
};
