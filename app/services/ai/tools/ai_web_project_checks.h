#pragma once
// The static checks of a web project as the verification reaches them. The
// checker lives above the assistant's services, so the application installs
// it at start; until then (and in programs that install none) the web-root
// test of the project's disk rules holds and the check finds nothing.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AiWebProjectChecks {
public:
    virtual ~AiWebProjectChecks() = default;
    virtual bool isWebProjectRoot(const QString& folder) = 0;
    virtual QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(
        QString projectRoot, std::optional<QMap<QString, QString>> contentOverrides) = 0;

    static AiWebProjectChecks& installed();
    static void install(std::shared_ptr<AiWebProjectChecks> checks);
};
