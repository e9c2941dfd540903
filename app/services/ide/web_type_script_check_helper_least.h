#pragma once
// Least form of the TypeScript and Next.js build check of web projects, until
// that check lands: it never asks to run, and running it finds nothing, so the
// web check of a Next.js project ends after its own steps.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace WebTypeScriptCheckHelper {
bool shouldRunForProject(const QString& root);
QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString root);
} // namespace WebTypeScriptCheckHelper
