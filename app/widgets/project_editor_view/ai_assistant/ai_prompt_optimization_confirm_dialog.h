#pragma once
// Asks before a charged prompt rewrite: "Optimize prompt?" with the token
// balance and the estimated charge, a "Don't show again" box and one
// "Optimize" button. A tick is stored (as true) only when "Optimize" is
// pressed; every other way of closing answers false and stores nothing. The
// IDE settings turn the question back on (setSkipConfirmation(false)). The
// choice is kept in the store handed in (the program's local store).

#include <QCoro/QCoroTask>

#include <QString>

class GetStorageHelper;
class OrvaneModalRoute;
class QWidget;

namespace AiPromptOptimizationConfirmDialog {
inline const QString title = QStringLiteral("Optimize prompt?");

bool skipConfirmation(GetStorageHelper& storage);
void setSkipConfirmation(GetStorageHelper& storage, bool skip);
// The dialog's content (for a route of the caller's).
QWidget* build(const QString& message, GetStorageHelper& storage);
OrvaneModalRoute* open(QWidget* context, const QString& message, GetStorageHelper& storage);
} // namespace AiPromptOptimizationConfirmDialog

// True at once when the user chose not to be asked again; else the dialog's answer.
QCoro::Task<bool> showAiPromptOptimizationConfirmDialog(QWidget* context, QString message, GetStorageHelper& storage);
