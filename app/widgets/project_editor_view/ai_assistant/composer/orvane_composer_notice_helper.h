#pragma once
// A short composer notice as a floating snack bar: the text trimmed and, when
// it carries a support code or a "contact support" line meant for the error
// path, replaced by the generic delivery message. It replaces the snack bar
// shown now; nothing shows for an empty text or a widget without a messenger.

#include <QString>

class QWidget;

namespace OrvaneComposerNoticeHelper {
// The text shown for `message`: trimmed and cleaned for users.
QString sanitizedMessage(const QString& message);
void showSnackBar(const QWidget* context, const QString& message);
} // namespace OrvaneComposerNoticeHelper
