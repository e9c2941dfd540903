#pragma once
// Least form of the Next.js production build check until it lands: it runs
// nothing and reports nothing, so a Next.js project verifies on its web
// checks and preview alone.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace WebNextBuildCheckHelper {

QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString projectRoot);

} // namespace WebNextBuildCheckHelper
