#pragma once
// The small dialog in which the package commands ask for a package name: the
// title and the command's usage as its subtitle, one "Package name" field, and
// "Cancel" beside the action button. The action button and Enter answer the
// field's text; Cancel, Escape and the barrier answer nothing. The answer is
// trimmed, and a blank one is none.

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class OrvaneModalRoute;
class QWidget;

namespace PackageNameDialog {
inline constexpr double width = 420;
inline const QString fieldLabel = QStringLiteral("Package name");
inline const QString fieldHint = QStringLiteral("e.g. provider / lodash");
// The trimmed answer; none for a blank one or none at all.
std::optional<QString> answerOf(const std::optional<QString>& submitted);
} // namespace PackageNameDialog

// Opens the dialog; null when it could not open.
OrvaneModalRoute* openPackageNameDialog(QWidget* context, const QString& title, const QString& subtitle,
                                        const QString& actionLabel);
QCoro::Task<std::optional<QString>> showPackageNameDialog(QWidget* context, QString title, QString subtitle,
                                                          QString actionLabel);
