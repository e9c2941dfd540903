#pragma once
// Tutorial placeholders in a project's own sources that compile but cannot
// work (angle-bracket YOUR values, fake Firebase keys and project ids,
// template Realtime Database addresses), each reported as an error
// diagnostic so that verification fails and the agent gets a fix hint.
//
// Reads the saved sources below the scan roots (never following links,
// skipping build output and generated files) and lets the editor's unsaved
// texts replace them. One diagnostic per line at most, the first rule that
// fires deciding its message; at most 24 per scan.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ProjectSourcePlaceholderHelper {

inline constexpr int maxFindings = 24;
inline const QString diagnosticCode = QStringLiteral("orvane-placeholder");

QList<AnalyzerDiagnosticModel> scan(const std::optional<QMap<QString, QString>>& contentOverrides,
                                    const QString& projectRoot);

// Below the project root: the web folders for a web project, else "lib" and
// "remote".
QStringList scanRoots(bool webProject);
bool shouldScanPath(const QString& relativePath, bool webProject);

} // namespace ProjectSourcePlaceholderHelper
