#pragma once
// Runtime mistakes in the hand-written JavaScript of a plain web site that a
// syntax check cannot see: listeners never removed, canvas transforms that
// compound on resize, scroll progress dividing by zero, relative imports of
// missing files, unguarded querySelector results, continuous animation
// without a reduced-motion rule, canvases without an accessible name. All of
// it is text matching with fixed patterns; nothing is run or parsed.
//
// Bounds: at most 60 scripts are read (in path order); every window test
// looks only at a few hundred characters around its match.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QMap>
#include <QString>

namespace WebJsSemanticCheckHelper {
inline constexpr int maxScripts = 60;
inline constexpr int maxQuerySelectorWarningsPerFile = 3;

// Appends the findings for the project at `root`; `overrides` (unsaved texts
// by project-relative path) replace files on disk and may add scripts,
// style sheets and pages that are not on disk.
void checkProject(const QMap<QString, QString>& overrides, QList<AnalyzerDiagnosticModel>& out, const QString& root);
} // namespace WebJsSemanticCheckHelper
