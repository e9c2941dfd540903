#include "widgets/common/orvane_dialog/orvane_confirm_dialog.h"

#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/navigation_service/app_navigator.h"
#include "utils/navigation_service/navigation_service.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>

namespace {

PaletteColor toneColor(OrvaneDialogTone tone)
{
    switch (tone) {
    case OrvaneDialogTone::warning:
        return ThemeHelper::secondary;
    case OrvaneDialogTone::destructive:
        return ThemeHelper::danger;
    case OrvaneDialogTone::neutral:
        break;
    }
    return ThemeHelper::primary;
}

QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QDialog* buildDialog(QWidget* parent, const OrvaneConfirmDialogRequest& request)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("OrvaneConfirmDialog"));
    dialog->setWindowTitle(request.title);
    dialog->setModal(true);
    dialog->setFixedWidth(400);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }"
                                         "QLabel#title { color: %2; font-family: Inter; font-size: 16px; font-weight: 700; }"
                                         "QLabel#message { color: %3; font-family: Inter; font-size: 13px; }"
                                         "QPushButton { font-family: Inter; font-size: 13px; font-weight: 600;"
                                         " padding: 8px 16px; border-radius: 8px; }"
                                         "QPushButton#cancel { color: %3; background: transparent; border: none; }"
                                         "QPushButton#confirm { color: %2; background: %4; border: none; }")
                              .arg(css(ThemeHelper::panel), css(ThemeHelper::text), css(ThemeHelper::textSecondary),
                                   css(toneColor(request.tone))));

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* title = new QLabel(request.title, dialog);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    auto* message = new QLabel(request.message, dialog);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    actions->addStretch(1);
    auto* cancel = new QPushButton(request.cancelLabel, dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* confirm = new QPushButton(request.confirmLabel, dialog);
    confirm->setObjectName(QStringLiteral("confirm"));
    for (QPushButton* button : {cancel, confirm}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
    return dialog;
}

// Waits for the dialog's answer; a dialog destroyed unanswered counts as
// declined.
struct DialogAnswer {
    QPointer<QDialog> dialog;
    int result = QDialog::Rejected;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    bool await_ready() const noexcept { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resume = [this, handle](int code) {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            result = code;
            handle.resume();
        };
        finished = QObject::connect(dialog, &QDialog::finished, resume);
        destroyed = QObject::connect(dialog, &QObject::destroyed, [resume] { resume(QDialog::Rejected); });
    }
    int await_resume() const noexcept { return result; }
};

} // namespace

QCoro::Task<bool> showOrvaneConfirmDialog(QWidget* context, OrvaneConfirmDialogRequest request)
{
    QWidget* parent = context ? context->window() : nullptr;
    QPointer<QDialog> dialog = buildDialog(parent, request);

    QPointer<QObject> navigatorObject = NavigationService::navigatorKey().currentContext();
    AppNavigator* navigator = NavigationService::navigatorKey().currentState();
    const quint64 routeId = navigator ? navigator->pushPopup(request.routeName) : 0;

    dialog->open();
    // A named awaiter: it holds a QPointer, and a temporary one in the co_await
    // expression is not reliably destroyed exactly once by every compiler.
    DialogAnswer answer{dialog};
    const int result = co_await answer;
    if (dialog)
        dialog->deleteLater();

    if (navigator && navigatorObject)
        navigator->removePopup(routeId);
    co_return result == QDialog::Accepted;
}
