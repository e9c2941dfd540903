#pragma once
// Least form of the static web checks until they land: the web-root test of
// the project's disk rules, and a check that finds nothing (a web project
// then verifies on the source placeholder scan alone).

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace WebProjectCheckHelper {

bool isWebProjectRoot(const QString& folder);
QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString projectRoot,
                                                         std::optional<QMap<QString, QString>> contentOverrides);

} // namespace WebProjectCheckHelper
