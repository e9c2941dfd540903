#pragma once
// The production build of a Next.js project (next build), its output read
// into diagnostics at project-relative paths.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace WebNextBuildCheckHelper {

inline constexpr std::chrono::milliseconds buildLimit{300000};

// Never fails: every failure is one error at package.json.
QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString projectRoot);
QString summarizeBuildFailure(const QString& output);

} // namespace WebNextBuildCheckHelper
