#pragma once
// Small helpers over code actions in language-server form (maps).

#include <QString>
#include <QVariantMap>

#include <optional>

// Whether one of the ranges the action refers to covers the line: its
// diagnostics' ranges, its own range, the edit ranges for the document (every
// document when fileUri is none) and ranges inside its command and arguments.
// A range over several lines that ends at character 0 does not cover its end
// line.
bool codeActionCoversLine(const QVariantMap& action, const std::optional<QString>& fileUri, int line);
