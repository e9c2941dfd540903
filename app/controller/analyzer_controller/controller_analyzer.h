#pragma once
// The workspace's diagnostics, for the whole application: the list (sorted by
// file, line, column), the number of errors, a signature of which files have
// errors (the explorer rebuilds its marks only when it changes) and whether a
// language server is busy with the initial analysis.

#include "model/ide/analyzer_diagnostic_model.h"
#include "services/ide/workspace_diagnostics_source.h"

#include <QList>
#include <QObject>

class ControllerAnalyzer : public QObject, public WorkspaceDiagnosticsSource {
    Q_OBJECT
public:
    // Registered as the workspace's diagnostics source while it lives.
    ControllerAnalyzer();
    ~ControllerAnalyzer() override;

    const QList<AnalyzerDiagnosticModel>& diagnostics() const override { return m_diagnostics; }
    // Keeps the list, counts its errors, recomputes the signature, notifies.
    void setDiagnostics(QList<AnalyzerDiagnosticModel> diagnostics);
    int errorCount() const override { return m_errorCount; }
    // 0 when no file has an error; otherwise a hash of the sorted distinct
    // files with errors (never 0), equal for equal sets.
    qint64 errorFileSignature() const { return m_errorFileSignature; }

    bool isAnalyzing() const { return m_analyzing; }
    void setAnalyzing(bool analyzing);
    // Empty list, not analysing, both counters 0; notifies.
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<AnalyzerDiagnosticModel> m_diagnostics;
    bool m_analyzing = false;
    int m_errorCount = 0;
    qint64 m_errorFileSignature = 0;
};
