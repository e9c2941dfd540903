#pragma once
// Small helpers over code actions in language-server form (maps): which
// ranges an action refers to, which lines it concerns and the order the code
// action menu lists them in.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// A range over several lines that ends at character 0 does not cover its
// end line; a range without a numeric start line covers nothing.
bool lspRangeCoversLine(const QVariant& range, int line);

// The ranges an action refers to, in order: its diagnostics' ranges, its own
// range, the edit ranges for the document (every document when fileUri is
// none) and ranges found inside its command and arguments (seven levels deep
// at most).
QVariantList codeActionRanges(const QVariantMap& action, const std::optional<QString>& fileUri);
bool codeActionCoversLine(const QVariantMap& action, const std::optional<QString>& fileUri, int line);
QVariantList codeActionsForLine(const QVariantList& actions, const std::optional<QString>& fileUri, int line);

// A title starting with "import library", "import '" or "import \"" (any case).
bool isImportLibraryCodeAction(const QVariant& action);
// Preferred first, then import-library actions, then by lower-cased title.
QVariantList sortCodeActionsForDisplay(const QVariantList& actions);
// The actions for the line (with keepLineScopedImports, every import-library
// action too), all actions when none concerns the line, in display order.
QVariantList codeActionsForDisplay(const QVariantList& actions, const std::optional<QString>& fileUri, int line,
                                   bool keepLineScopedImports = false);
