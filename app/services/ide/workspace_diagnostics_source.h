#pragma once
// The workspace's diagnostics for readers that sit beside the analyzer
// rather than above it (the assistant's turns): the analyzer registers itself
// here for its lifetime; without it there are no diagnostics.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>

class WorkspaceDiagnosticsSource {
public:
    virtual ~WorkspaceDiagnosticsSource() = default;
    virtual const QList<AnalyzerDiagnosticModel>& diagnostics() const = 0;
    virtual int errorCount() const = 0;

    // The registered source; null without one.
    static const WorkspaceDiagnosticsSource* current();
    static void registerSource(const WorkspaceDiagnosticsSource* source);
    // Clears the registration only when `source` is the one registered.
    static void unregisterSource(const WorkspaceDiagnosticsSource* source);

protected:
    WorkspaceDiagnosticsSource() = default;
    WorkspaceDiagnosticsSource(const WorkspaceDiagnosticsSource&) = default;
    WorkspaceDiagnosticsSource& operator=(const WorkspaceDiagnosticsSource&) = default;
};
