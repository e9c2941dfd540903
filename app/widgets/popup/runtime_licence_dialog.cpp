/*
 * Asks the user to accept an installer's licence and remembers an acceptance. The installed asker
 * calls consent(), which looks in the trust store first and only then opens the dialog through
 * ask() and open(). The buttons pop the route with a bool, which comes back up the same way. A
 * dialog closed without an answer stays distinct from Decline up to consent(), where both become
 * false.
 */
#include "widgets/popup/runtime_licence_dialog.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/runtime/runtime_tool_run.h"
#include "services/ide/editor_font_helper.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/themed_label.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString licenceRouteName = QStringLiteral("orvane.modal.runtime_licence");
constexpr double licenceDialogWidth = 560;
constexpr int textHeight = 260;

// The bool is the route's result, and ask() relies on that type to tell an answer from a plain
// close.
void answer(QWidget* inside, bool accepted)
{
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(inside))
        route->pop(accepted);
}

} // namespace

RuntimeLicenceDialog::RuntimeLicenceDialog(const QString& licenceText, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RuntimeLicenceDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* lead = themedLabel(QStringLiteral("The installer continues only when you accept these terms. Read them "
                                              "before you answer."),
                               {.pixelSize = 13, .weight = 400, .color = ThemeHelper::textSecondary}, this);
    lead->setWordWrap(true);
    column->addWidget(lead);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("licenceText"));
    m_text->setReadOnly(true);
    // Set as plain text, so angle brackets or other markup in the terms are shown literally and
    // not interpreted.
    m_text->setPlainText(licenceText);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFixedHeight(textHeight);
    QFont mono(EditorFontHelper::family());
    // The hint matters when the editor's font family is not installed: Qt then looks for a
    // monospace substitute, which keeps the columns of the terms aligned.
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 8px; padding: 6px; }")
                              .arg(ThemeHelper::surface.css(), ThemeHelper::text.css(), ThemeHelper::hairline.css()));
    column->addWidget(m_text);

    // The body makes the buttons and connects them but does not add them to its column; open()
    // passes them to the shell as the dialog's actions.
    m_decline = dialogPushButton(QStringLiteral("Decline"), QStringLiteral("decline"), ThemeHelper::orvaneDialogCancelButtonStyle(), this);
    m_accept = dialogPushButton(QStringLiteral("Accept"), QStringLiteral("accept"), ThemeHelper::orvaneFilledButtonStyle(), this);
    connect(m_decline, &QPushButton::clicked, this, [this] { answer(this, false); });
    connect(m_accept, &QPushButton::clicked, this, [this] { answer(this, true); });
}

OrvaneModalRoute* RuntimeLicenceDialog::open(QWidget* context, const QString& licenceText)
{
    AppDialogOptions options;
    options.routeName = licenceRouteName;
    // An answer is needed: only the buttons and the close button end it.
    options.barrierDismissible = false;
    return openAppDialog(
        context,
        [licenceText](OrvaneModalRoute&) -> QWidget* {
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Licence terms");
            config.subtitle = QStringLiteral("A toolchain install asks you to accept a licence");
            config.icon = QStringLiteral("fact_check");
            config.width = licenceDialogWidth;
            auto* body = new RuntimeLicenceDialog(licenceText);
            return new OrvaneDialogShell(config, body, {body->declineButton(), body->acceptButton()});
        },
        options);
}

// The text is taken by value so that the coroutine keeps its own copy across the wait.
QCoro::Task<std::optional<bool>> RuntimeLicenceDialog::ask(QWidget* context, QString licenceText)
{
    OrvaneModalRoute* route = open(context, licenceText);
    if (!route)
        co_return std::nullopt;
    auto waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await waiting;
    // The type is checked before the conversion because an invalid QVariant also converts to
    // false, which would make a closed dialog look like Decline.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

QCoro::Task<bool> RuntimeLicenceDialog::consent(QWidget* context, QString licenceText, GetStorageHelper& storage)
{
    // The digest covers the exact text, so a licence that differs by a single character counts as
    // a new one and is asked about again.
    const QString digest = ProjectTrustStore::digestOf(licenceText.toUtf8());
    // Looked up before the window is checked, so a licence accepted earlier is granted even while
    // no window is visible.
    if (ProjectTrustStore::isTrusted(storage, trustKey, trustKind, digest))
        co_return true;
    if (!context || !context->isVisible())
        co_return false;
    auto asking = ask(context, licenceText);
    const std::optional<bool> accepted = co_await asking;
    // Only an acceptance is written. The store is held by reference and used here after the wait,
    // so it must outlive an open dialog.
    if (accepted.value_or(false))
        ProjectTrustStore::record(storage, trustKey, trustKind, digest, true);
    co_return accepted.value_or(false);
}

// The window is tracked by a QPointer: once it is destroyed, consent() gets null and grants only
// licences already accepted. The store is captured by reference and must live as long as the asker
// can be called.
void installRuntimeLicenceConsent(QMainWindow* window, GetStorageHelper& storage)
{
    const QPointer<QMainWindow> target(window);
    RuntimeLicenceConsent::setAsker([target, &storage](QString licenceText) {
        return RuntimeLicenceDialog::consent(target, std::move(licenceText), storage);
    });
}
