/*
 * Stores the latest diagnostics and derives the error count and the error-file signature from them
 * in one pass. Each update replaces the previous list whole, and the change signal goes out after
 * the fields are set, so listeners read a consistent state.
 */
#include "controller/analyzer_controller/controller_analyzer.h"

#include <QHashFunctions>
#include <QSet>
#include <QStringList>

#include <algorithm>

ControllerAnalyzer::ControllerAnalyzer()
{
    WorkspaceDiagnosticsSource::registerSource(this);
}

ControllerAnalyzer::~ControllerAnalyzer()
{
    WorkspaceDiagnosticsSource::unregisterSource(this);
}

void ControllerAnalyzer::setDiagnostics(QList<AnalyzerDiagnosticModel> diagnostics)
{
    m_diagnostics = std::move(diagnostics);
    int errors = 0;
    QSet<QString> files;
    for (const AnalyzerDiagnosticModel& diagnostic : std::as_const(m_diagnostics)) {
        if (diagnostic.severity != QLatin1String("error"))
            continue;
        // Counts errors, not files: three errors in one file add 3 here but one entry to the set.
        // An error with a blank file name is counted yet leaves the signature alone.
        ++errors;
        const QString file = QString(diagnostic.file).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
        if (!file.isEmpty())
            files.insert(file);
    }
    m_errorCount = errors;
    if (files.isEmpty()) {
        m_errorFileSignature = 0;
    } else {
        // A set has no dependable iteration order, so the names are sorted and hashed with a fixed
        // seed.
        QStringList sorted(files.begin(), files.end());
        std::sort(sorted.begin(), sorted.end());
        const qint64 hash = qint64(qHashRange(sorted.cbegin(), sorted.cend(), size_t(0x5eed)));
        m_errorFileSignature = hash == 0 ? 1 : hash;
    }
    Q_EMIT changed();
}

void ControllerAnalyzer::setAnalyzing(bool analyzing)
{
    if (analyzing == m_analyzing)
        return;
    m_analyzing = analyzing;
    Q_EMIT changed();
}

void ControllerAnalyzer::clear()
{
    m_diagnostics.clear();
    m_analyzing = false;
    m_errorCount = 0;
    m_errorFileSignature = 0;
    Q_EMIT changed();
}
