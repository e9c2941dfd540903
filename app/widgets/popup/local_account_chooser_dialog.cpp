/*
 * Lets the user pick a known account or type a new one, and hands the answer back as the result of
 * a modal route. The body widget turns a click on an account, or valid typed input, into a choice
 * and pops its route with a two-entry map. The awaiting side opens the route, waits for its result
 * and turns the map back into a choice. A result without the e-mail entry means that nothing was
 * chosen, so cancelling needs no value of its own.
 */
#include "widgets/popup/local_account_chooser_dialog.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;

namespace {

constexpr double chooserDialogWidth = 420;
const QString chooserRouteName = QStringLiteral("orvane.modal.account_chooser");
// These two keys are the contract between pop(), which writes the map, and choiceOf(), which reads
// it.
const QString emailKey = QStringLiteral("email");
const QString displayNameKey = QStringLiteral("displayName");

// The field reports a submit through the callback moved into its options. The object name is how
// the field can be found among the widget's children.
OrvaneTextField* chooserField(const QString& hint, const QString& name, bool autofocus,
                       std::function<void(const QString&)> onSubmitted, QWidget* parent)
{
    OrvaneTextField::Options options;
    options.autofocus = autofocus;
    options.style = {.pixelSize = 14, .color = ThemeHelper::text, .lineHeight = 1.4};
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = hint;
    options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    options.onSubmitted = std::move(onSubmitted);
    auto* input = new OrvaneTextField(options, parent);
    input->setObjectName(name);
    return input;
}

} // namespace

bool LocalAccountChooserDialog::isEmailShape(const QString& email)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = email.trimmed();
    return trimmed.size() <= 254 && shape.match(trimmed).hasMatch();
}

QString LocalAccountChooserDialog::displayNameFor(const QString& typedName, const QString& email)
{
    const QString name = typedName.trimmed();
    if (!name.isEmpty())
        return name;
    const QString address = email.trimmed();
    return address.left(address.indexOf(u'@'));
}

LocalAccountChooserDialog::LocalAccountChooserDialog(const QList<GoogleAccountCandidate>& known, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LocalAccountChooserDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    for (const GoogleAccountCandidate& candidate : known) {
        // The fallback to the address is for the button's label only; the choice carries the
        // stored display name as it is, even when that is blank.
        const QString name = candidate.displayName.trimmed().isEmpty() ? candidate.email : candidate.displayName;
        QPushButton* account = dialogPushButton(name + QStringLiteral("\n") + candidate.email, QStringLiteral("knownAccount"),
                                      ThemeHelper::orvaneOutlinedButtonStyle());
        // setStyleSheet replaces the whole sheet, so the extra rule is appended to the button's
        // own one; on its own it would drop the styling set there.
        account->setStyleSheet(account->styleSheet() + QStringLiteral("QPushButton { text-align: left; padding: 8px 14px; }"));
        // The candidate is captured by copy: the loop variable refers into the caller's list,
        // which may be gone by the time of the click.
        connect(account, &QPushButton::clicked, this, [this, candidate] {
            pop(GoogleAccountChoice{candidate.email, candidate.displayName});
        });
        layout->addWidget(account);
    }

    if (!known.isEmpty())
        layout->addSpacing(6);
    // With no known account the typed one is the only way on, so the heading says so, no extra gap
    // is added above it and the address field asks for the focus.
    layout->addWidget(kitLabel(known.isEmpty() ? QStringLiteral("Create an account")
                                        : QStringLiteral("Use another account"), 13, 600, ThemeHelper::textSecondary,
                               this, {.wordWrap = true}));
    // The submitted text is ignored because submitNewAccount() reads both fields itself. The same
    // callback thus serves either field, and submitting from the name field checks the address
    // too.
    const auto submit = [this](const QString&) { submitNewAccount(); };
    m_email = chooserField(QStringLiteral("E-mail address"), QStringLiteral("email"), known.isEmpty(), submit, this);
    m_name = chooserField(QStringLiteral("Display name (optional)"), QStringLiteral("displayName"), false, submit, this);
    m_error = kitLabel(QString(), 12, 500, ThemeHelper::danger, this, {.wordWrap = true});
    m_error->setObjectName(QStringLiteral("error"));
    // A hidden widget takes no room in the layout, so the dialog shows no gap until there is an
    // error.
    m_error->hide();
    layout->addWidget(m_email);
    layout->addWidget(m_name);
    layout->addWidget(m_error);
}

QLineEdit* LocalAccountChooserDialog::emailField() const
{
    return m_email->lineEdit();
}

QLineEdit* LocalAccountChooserDialog::nameField() const
{
    return m_name->lineEdit();
}

void LocalAccountChooserDialog::submitNewAccount()
{
    // Trimmed here as well as in the check, since isEmailShape() accepts outer blanks but the
    // choice must not carry them.
    const QString email = m_email->text().trimmed();
    if (!isEmailShape(email)) {
        m_error->setText(QStringLiteral("Enter a valid e-mail address."));
        m_error->show();
        // The focus goes back to the address even when the submit came from the name field, as the
        // address is what has to be corrected.
        emailField()->setFocus();
        return;
    }
    pop(GoogleAccountChoice{email, displayNameFor(m_name->text(), email)});
}

// Ends the dialog with the choice as a map, because a route's result travels as a QVariant.
// Outside a route there is nothing to pop and the call does nothing.
void LocalAccountChooserDialog::pop(const GoogleAccountChoice& choice)
{
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(this))
        route->pop(QVariantMap{{emailKey, choice.email}, {displayNameKey, choice.displayName}});
}

OrvaneModalRoute* LocalAccountChooserDialog::open(QWidget* context, const QList<GoogleAccountCandidate>& known)
{
    AppDialogOptions options;
    options.routeName = chooserRouteName;
    // The kind is the same string as the route name.
    options.kindKey = chooserRouteName; // one chooser at a time
    return openAppDialog(
        context,
        [known](OrvaneModalRoute&) -> QWidget* {
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Choose an account");
            config.subtitle = QStringLiteral("Accounts on this computer sign in to the local backend.");
            config.icon = QStringLiteral("account_circle");
            config.accentColor = ThemeHelper::primary;
            config.width = chooserDialogWidth;
            config.scrollable = true;
            // The body is made without a parent and handed to the shell below, together with the
            // buttons that belong in the shell rather than in the body.
            auto* body = new LocalAccountChooserDialog(known);
            QPushButton* cancel =
                dialogPushButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), ThemeHelper::orvaneDialogCancelButtonStyle());
            QPushButton* proceed =
                dialogPushButton(QStringLiteral("Continue"), QStringLiteral("continue"), ThemeHelper::orvaneFilledButtonStyle());
            QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
                if (OrvaneModalRoute* route = OrvaneModalRoute::of(cancel))
                    route->pop(QVariant());
            });
            // The body is the connection's context, so the connection ends with it and the
            // captured pointer is not used after the body is destroyed.
            QObject::connect(proceed, &QPushButton::clicked, body, [body] { body->submitNewAccount(); });
            return new OrvaneDialogShell(config, body, {cancel, proceed});
        },
        options);
}

std::optional<GoogleAccountChoice> LocalAccountChooserDialog::choiceOf(const QVariant& result)
{
    const QVariantMap map = result.toMap();
    // Tests for the key rather than for an empty address, so any result that is not a map written
    // by pop() gives none.
    if (!map.contains(emailKey))
        return std::nullopt;
    return GoogleAccountChoice{map.value(emailKey).toString(), map.value(displayNameKey).toString()};
}

// The list is taken by value so that the coroutine owns its copy. The context is used only before
// the wait, so it may be destroyed while the dialog is open.
QCoro::Task<std::optional<GoogleAccountChoice>> LocalAccountChooserDialog::choose(QObject* context,
                                                                                  QList<GoogleAccountCandidate> known)
{
    auto* widget = qobject_cast<QWidget*>(context);
    // Covers both a null context and a QObject that is not a widget, since qobject_cast gives null
    // for each.
    if (!widget)
        widget = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    OrvaneModalRoute* route = open(widget, known);
    if (!route) {
        qWarning().noquote() << QStringLiteral("LocalAccountChooserDialog: no window to choose an account in");
        co_return std::nullopt;
    }
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await waiting;
    co_return choiceOf(result);
}
