#include "widgets/popup/local_account_chooser_dialog.h"

#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/navigation_service/app_navigator.h"
#include "utils/navigation_service/navigation_service.h"
#include "widgets/common/themed_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <coroutine>

using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;

namespace {

constexpr int dialogWidth = 420;

QLabel* caption(const QString& text, PaletteColor color, double size, int weight, QWidget* parent)
{
    QLabel* label = themedLabel(text, {.pixelSize = size, .weight = weight, .color = color}, parent);
    label->setWordWrap(true);
    return label;
}

// Waits for the dialog's answer; a dialog destroyed unanswered counts as cancelled.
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

bool LocalAccountChooserDialog::isEmailShape(const QString& email)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = email.trimmed();
    return trimmed.size() <= 254 && shape.match(trimmed).hasMatch();
}

LocalAccountChooserDialog::LocalAccountChooserDialog(const QList<GoogleAccountCandidate>& known, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LocalAccountChooserDialog"));
    setWindowTitle(QStringLiteral("Choose an account"));
    setModal(true);
    setFixedWidth(dialogWidth);
    setStyleSheet(QStringLiteral("QDialog#LocalAccountChooserDialog { background: %1; }"
                                 "QLineEdit { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                                 " padding: 8px 10px; }")
                      .arg(ThemeHelper::panel.css(), ThemeHelper::surface.css(), ThemeHelper::text.css(),
                           ThemeHelper::outline.css()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(caption(QStringLiteral("Choose an account"), ThemeHelper::text, 18, 700, this));
    layout->addWidget(caption(QStringLiteral("Accounts on this computer sign in to the local backend."),
                              ThemeHelper::textMuted, 13, 400, this));

    for (const GoogleAccountCandidate& candidate : known) {
        const QString name = candidate.displayName.trimmed().isEmpty() ? candidate.email : candidate.displayName;
        auto* button = new QPushButton(name + QStringLiteral("\n") + candidate.email, this);
        button->setObjectName(QStringLiteral("knownAccount"));
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; }"));
        connect(button, &QPushButton::clicked, this, [this, candidate] {
            m_choice = GoogleAccountChoice{candidate.email, candidate.displayName};
            accept();
        });
        layout->addWidget(button);
    }

    layout->addSpacing(6);
    layout->addWidget(caption(known.isEmpty() ? QStringLiteral("Create an account")
                                              : QStringLiteral("Use another account"),
                              ThemeHelper::textSecondary, 13, 600, this));
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setPlaceholderText(QStringLiteral("E-mail address"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("displayName"));
    m_name->setPlaceholderText(QStringLiteral("Display name"));
    m_error = caption(QString(), ThemeHelper::danger, 12, 500, this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->hide();
    layout->addWidget(m_email);
    layout->addWidget(m_name);
    layout->addWidget(m_error);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("continue"));
    m_continue->setDefault(true);
    for (QPushButton* button : {cancel, m_continue})
        button->setCursor(Qt::PointingHandCursor);
    actions->addWidget(cancel);
    actions->addWidget(m_continue);
    layout->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &LocalAccountChooserDialog::submitNewAccount);
    connect(m_email, &QLineEdit::returnPressed, this, &LocalAccountChooserDialog::submitNewAccount);
    connect(m_name, &QLineEdit::returnPressed, this, &LocalAccountChooserDialog::submitNewAccount);
}

void LocalAccountChooserDialog::submitNewAccount()
{
    const QString email = m_email->text().trimmed();
    if (!isEmailShape(email)) {
        m_error->setText(QStringLiteral("Enter a valid e-mail address."));
        m_error->show();
        m_email->setFocus();
        return;
    }
    m_choice = GoogleAccountChoice{email, m_name->text().trimmed()};
    accept();
}

QCoro::Task<std::optional<GoogleAccountChoice>> LocalAccountChooserDialog::choose(QObject* context,
                                                                                  QList<GoogleAccountCandidate> known)
{
    auto* widget = qobject_cast<QWidget*>(context);
    QPointer<LocalAccountChooserDialog> dialog = new LocalAccountChooserDialog(known, widget ? widget->window() : nullptr);

    QPointer<QObject> navigatorObject = NavigationService::navigatorKey().currentContext();
    AppNavigator* navigator = NavigationService::navigatorKey().currentState();
    const quint64 routeId = navigator ? navigator->pushPopup(QStringLiteral("orvane.modal.account_chooser")) : 0;

    dialog->open();
    DialogAnswer answer{QPointer<QDialog>(dialog.data())};
    const int result = co_await answer;
    std::optional<GoogleAccountChoice> choice;
    if (dialog) {
        if (result == QDialog::Accepted)
            choice = dialog->choice();
        dialog->deleteLater();
    }
    if (navigator && navigatorObject)
        navigator->removePopup(routeId);
    co_return choice;
}
