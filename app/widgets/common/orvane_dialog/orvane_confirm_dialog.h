#pragma once
// A confirmation question in a modal dialog: true only when its confirm button
// was pressed; Cancel, Escape and closing the dialog give false. Enter does
// nothing. The dialog opens as a popup route of the navigator under the given
// route name, so navigator observers see it while it is open.
//
// A plain form of the dialog kit's confirmation; the kit's own dialog takes
// its place behind this function.

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

enum class OrvaneDialogTone { neutral, warning, destructive };

struct OrvaneConfirmDialogRequest {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancel");
    OrvaneDialogTone tone = OrvaneDialogTone::neutral;
    bool barrierDismissible = true;
    QString routeName;
};

QCoro::Task<bool> showOrvaneConfirmDialog(QWidget* context, OrvaneConfirmDialogRequest request);
