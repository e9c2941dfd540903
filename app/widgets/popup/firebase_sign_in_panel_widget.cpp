/*
 * Drives one Google sign-in at a time through coroutines that resume on this widget. The sign-in
 * button starts signIn(), which ends either by calling finish() itself with an empty code or by
 * leaving the code row open, so that the submit button calls finish() with the typed text. The
 * stored session ties the steps together: finish() does nothing without one, and Cancel drops it
 * so that a late result is ignored. Since the widget can be destroyed during an await, each
 * coroutine checks a QPointer before it touches members again.
 */
#include "widgets/popup/firebase_sign_in_panel_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/runtime/firebase_cli_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Reads the address from the CLI's credential file, and returns an empty string when the file, its
// "user" object or a string "email" is absent. The checks must come first: the const operator[]
// needs an existing key, and get<std::string>() throws on another type.
QString signedInEmail()
{
    const std::optional<nlohmann::ordered_json> file = FirebaseCliCredentialFile::read();
    if (!file || !file->contains("user") || !(*file)["user"].is_object() || !(*file)["user"].contains("email")
        || !(*file)["user"]["email"].is_string())
        return {};
    return QString::fromStdString((*file)["user"]["email"].get<std::string>()).trimmed();
}

} // namespace

FirebaseSignInPanelWidget::FirebaseSignInPanelWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FirebaseSignInPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_status = themedLabel(u"Sign in with the Google account of your Firebase projects."_s,
                           {13, 400, ThemeHelper::textSecondary}, this);
    m_status->setObjectName(u"firebaseSignInStatus"_s);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_signIn = new QPushButton(u"Sign in with Google"_s, this);
    m_signIn->setObjectName(u"firebaseSignIn"_s);
    buttons->addWidget(m_signIn);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"firebaseSignInCancel"_s);
    m_cancel->setVisible(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* codeRow = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(u"firebaseSignInCode"_s);
    m_code->setPlaceholderText(u"Paste the code Google shows"_s);
    m_code->setVisible(false);
    codeRow->addWidget(m_code, 1);
    m_submit = new QPushButton(u"Submit code"_s, this);
    m_submit->setObjectName(u"firebaseSignInSubmit"_s);
    m_submit->setVisible(false);
    codeRow->addWidget(m_submit);
    // The kit's button styles, so each label shows whole at the row's height.
    OrvaneApplicationTheme::setButtonStyle(m_signIn, ThemeHelper::orvaneFilledButtonStyle());
    OrvaneApplicationTheme::setButtonStyle(m_cancel, ThemeHelper::orvaneDialogCancelButtonStyle());
    OrvaneApplicationTheme::setButtonStyle(m_submit, ThemeHelper::orvaneOutlinedButtonStyle());
    m_code->setMinimumHeight(36);
    column->addLayout(codeRow);

    connect(m_signIn, &QPushButton::clicked, this, [this] { GuardedScope::start(signIn()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        GuardedScope::start(FirebaseCliHelper::cancelActiveLogin());
        m_session.reset();
        setBusy(false);
        setStatus(u"Sign-in cancelled."_s);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { GuardedScope::start(finish(m_code->text())); });
}

// A session is held only from the end of beginLogin() until finish() or Cancel clears it, so
// destroying an idle panel cancels nothing.
FirebaseSignInPanelWidget::~FirebaseSignInPanelWidget()
{
    if (m_session && m_busy)
        GuardedScope::start(FirebaseCliHelper::cancelActiveLogin());
}

QString FirebaseSignInPanelWidget::statusText() const
{
    return m_status->text();
}

// Going idle also hides the code row, while going busy leaves it alone, because only the
// pasted-code route needs it and showCodeEntry() reveals it.
void FirebaseSignInPanelWidget::setBusy(bool busy)
{
    m_busy = busy;
    m_signIn->setEnabled(!busy);
    m_cancel->setVisible(busy);
    if (!busy) {
        m_code->setVisible(false);
        m_submit->setVisible(false);
    }
}

void FirebaseSignInPanelWidget::setStatus(const QString& text, bool error)
{
    m_status->setText(text);
    m_status->setStyleSheet(u"color: %1;"_s.arg((error ? ThemeHelper::danger : ThemeHelper::textSecondary).css()));
}

// Without a stored address the label and button keep their present texts. Nothing is awaited here;
// co_return is what makes this a coroutine.
QCoro::Task<void> FirebaseSignInPanelWidget::refresh()
{
    const QString email = signedInEmail();
    if (!email.isEmpty()) {
        setStatus(u"Signed in as "_s + email);
        m_signIn->setText(u"Sign in again"_s);
    }
    co_return;
}

void FirebaseSignInPanelWidget::showCodeEntry()
{
    setBusy(true);
    setStatus(u"Sign in in your browser, then paste the code Google shows."_s);
    m_code->setVisible(true);
    m_submit->setVisible(true);
    m_code->setFocus();
}

QCoro::Task<void> FirebaseSignInPanelWidget::signIn()
{
    QPointer<FirebaseSignInPanelWidget> self(this);
    setBusy(true);
    setStatus(u"Preparing Firebase tools…"_s);
    // Progress lines may arrive after the panel is gone, so the callback holds the QPointer rather
    // than this.
    auto preparing = FirebaseCliHelper::prepareLoginTooling([self](const QString& line) {
        if (self)
            self->setStatus(line);
    });
    const bool ready = co_await preparing;
    if (!self)
        co_return;
    if (!ready) {
        setBusy(false);
        setStatus(u"Could not prepare the Firebase tools. Check your internet connection and try again."_s, true);
        co_return;
    }
    std::shared_ptr<FirebaseLoginSession> session;
    try {
        auto beginning = FirebaseCliHelper::beginLogin(false);
        session = co_await beginning;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setBusy(false);
        setStatus(ErrorText::of(error), true);
        co_return;
    }
    if (!self)
        co_return;
    // Stored before the browser opens, so that Cancel, the destructor and finish() can all reach
    // the running session.
    m_session = session;
    QDesktopServices::openUrl(QUrl(session->authUrl));
    // The coroutine ends here with the panel still busy; the submit button carries on with
    // finish().
    if (!session->waitsForBrowser()) {
        showCodeEntry();
        co_return;
    }
    setStatus(u"Finish signing in in your browser…"_s);
    auto finishing = finish(QString());
    co_await finishing;
}

QCoro::Task<void> FirebaseSignInPanelWidget::finish(QString code)
{
    QPointer<FirebaseSignInPanelWidget> self(this);
    // This copy keeps the session alive if Cancel resets the member during the await, and is what
    // the member is compared with afterwards.
    std::shared_ptr<FirebaseLoginSession> session = m_session;
    if (!session)
        co_return;
    auto completing = FirebaseCliHelper::completeLogin(code, session);
    const bool done = co_await completing;
    // Saving comes before the check on the panel, so a completed sign-in is kept even if the panel
    // has been closed meanwhile.
    if (done) {
        auto persisting = FirebaseCliHelper::persistLoginToVault();
        co_await persisting;
    }
    // After Cancel the member is null while the local copy is not, so the coroutine stops here and
    // "Sign-in cancelled." stays on show. A newer session differs in the same way and is left
    // untouched.
    if (!self || self->m_session != session)
        co_return;
    m_session.reset();
    setBusy(false);
    if (!done) {
        setStatus(u"Firebase sign-in did not finish. Tap “Sign in with Google” to try again."_s, true);
        co_return;
    }
    const QString email = signedInEmail();
    setStatus(email.isEmpty() ? u"Signed in to Firebase."_s : u"Signed in as "_s + email);
    m_signIn->setText(u"Sign in again"_s);
    Q_EMIT signedIn(email);
}
