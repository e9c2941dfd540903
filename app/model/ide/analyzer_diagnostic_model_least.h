#pragma once
// Least form of the diagnostic record that the diagnostics store brings: the
// seven fields the static web checks fill, nothing more. The store's own
// record replaces this file.

#include <QString>

struct AnalyzerDiagnosticModel {
    QString file;     // project-relative with "/" separators
    int line = 0;     // 1-based; 0 when absent
    int column = 0;   // 1-based; 0 when absent
    QString message;
    QString severity; // "error", "warning" or "info"
    int endColumn = 0;
    QString source;   // who produced it; empty for the web checks

    bool operator==(const AnalyzerDiagnosticModel&) const = default;
};
