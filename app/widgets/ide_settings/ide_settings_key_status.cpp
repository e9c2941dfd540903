/*
 * Builds the page that shows two keys by fingerprint only: the one assigned to the account, handed
 * in as a value, and the user's own model endpoint key, read from the application settings. The
 * page widget builds its part once from its constructor arguments and embeds the form, which stays
 * live. In the form, the buttons and the field start coroutines that await the key store, report
 * the outcome in the status line and then re-read the state through refresh(). The form keeps no
 * copy of the key, so what it displays has to be recomputed after a store operation. A coroutine
 * may outlive the form, so each checks for that before touching a member again.
 */
#include "widgets/ide_settings/ide_settings_key_status.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/locale/model_api_key_store.h"
#include "infra/settings/app_settings.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "services/account/user_admin_directory_helper.h"
#include "widgets/ide_settings/ide_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Makes the bordered monospace label used for both fingerprints. It comes back without text, which
// the caller sets, and Qt deletes it along with `parent`.
QLabel* fingerprintBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QLabel(parent);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    // The four-string arg() fills %1 to %4 by number, so objectName lands in the selector although
    // it is passed last; the second arg() then fills %5, the lowest marker left. The selector must
    // carry the same name as setObjectName() above, or the style would not match the label.
    box->setStyleSheet(QStringLiteral("QLabel#%4 { color: %1; background: %2; border: 1px solid %3;"
                                      " border-radius: 8px; padding: 10px 12px; font-family: 'JetBrains Mono', monospace;"
                                      " font-size: %5px; }")
                           .arg(ThemeHelper::text.css(), ThemeHelper::surface.css(), ThemeHelper::outline.css(), objectName)
                           .arg(TypeScale::small));
    return box;
}

// The key as the settings report it, which need not come from the key store. Trimming makes a
// value of blanks count as no key.
QString modelKeyInEffect()
{
    return AppSettings::instance().value(QString::fromLatin1(SettingKey::modelApiKey)).trimmed();
}

} // namespace

// --- the user's own model endpoint key ------------------------------------------------

ModelEndpointKeyForm::ModelEndpointKeyForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ModelEndpointKeyForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(kitLabel(QStringLiteral("Your model endpoint key"), 13, 600, ThemeHelper::text, this));
    QLabel* about = kitLabel(QStringLiteral("The AI model endpoint is called with this key when no key is assigned to this account. It is "
                                            "kept in %1; only its fingerprint is shown here.")
                                 .arg(ModelApiKeyStore::placeText()), 13, 400, ThemeHelper::textSecondary, this);
    about->setWordWrap(true);
    column->addWidget(about);
    m_fingerprint = fingerprintBox(QStringLiteral("ModelApiKeyFingerprint"), this);
    column->addWidget(m_fingerprint);
    m_source = kitLabel(QString(), 12, 400, ThemeHelper::textMuted, this);
    m_source->setObjectName(QStringLiteral("ModelApiKeySource"));
    m_source->setWordWrap(true);
    column->addWidget(m_source);

    OrvaneTextField::Options options;
    options.obscureText = true;
    options.autocorrect = false;
    options.enableSuggestions = false;
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = QStringLiteral("Paste a key");
    options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    options.onChanged = [this](const QString&) { refresh(); };
    // Enter reaches saveTypedKey() without passing through the Save button, so its disabled state
    // does not help here; the coroutine tests for a blank field itself.
    options.onSubmitted = [this](const QString&) { GuardedScope::start(saveTypedKey()); };
    m_field = new OrvaneTextField(options, this);
    m_field->setObjectName(QStringLiteral("ModelApiKeyField"));
    m_field->editor()->setAccessibleName(QStringLiteral("Model endpoint key"));
    column->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_save = new QPushButton(QStringLiteral("Save key"), this);
    m_save->setObjectName(QStringLiteral("ModelApiKeySave"));
    OrvaneApplicationTheme::setButtonStyle(m_save, ThemeHelper::orvaneFilledButtonStyle());
    connect(m_save, &QPushButton::clicked, this, [this] { GuardedScope::start(saveTypedKey()); });
    buttons->addWidget(m_save);
    m_remove = new QPushButton(QStringLiteral("Remove key"), this);
    m_remove->setObjectName(QStringLiteral("ModelApiKeyRemove"));
    OrvaneApplicationTheme::setButtonStyle(m_remove, ThemeHelper::orvaneDialogCancelButtonStyle());
    connect(m_remove, &QPushButton::clicked, this, [this] { GuardedScope::start(removeStoredKey()); });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_status = kitLabel(QString(), 12, 500, ThemeHelper::textSecondary, this);
    m_status->setObjectName(QStringLiteral("ModelApiKeyStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    column->addWidget(m_status);
    // Must come after the widgets above are created: refresh() dereferences the field, both labels
    // and both buttons without null checks.
    refresh();
}

// Tests isHidden() rather than isVisible(), so a message set while the form itself is not on
// screen is still returned.
QString ModelEndpointKeyForm::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

QString ModelEndpointKeyForm::fingerprintText() const
{
    return m_fingerprint->text();
}

// Recomputes everything that depends on the key or on the typed text; it runs on each edit as well
// as after store operations. It leaves the status line alone, so a result message survives it.
void ModelEndpointKeyForm::refresh()
{
    const QString key = modelKeyInEffect();
    m_fingerprint->setText(key.isEmpty() ? QStringLiteral("No key saved") : UserAdminDirectoryHelper::cursorKeyFingerprint(key));
    // Three cases: no key gives no source line; a key held by the store names the store; a key in
    // effect while the store holds none must come from the settings file or the environment.
    m_source->setText(key.isEmpty()                     ? QString()
                      : ModelApiKeyStore::isStored() ? QStringLiteral("Saved in %1.").arg(ModelApiKeyStore::placeText())
                                                     : QStringLiteral("Set in %1 or the environment; a key saved here "
                                                                      "takes its place.")
                                                           .arg(AppSettings::settingsFilePath()));
    m_source->setVisible(!key.isEmpty());
    // Blanks do not count as typed: with "  " in the field Save stays disabled and its tooltip
    // says why.
    const bool typed = !m_field->text().trimmed().isEmpty();
    m_save->setEnabled(typed);
    m_save->setToolTip(typed ? QString() : QStringLiteral("Paste a key into the field first"));
    // Follows the store, not the key in effect. A key set through the environment alone shows a
    // fingerprint but no Remove button, since there is nothing stored to remove.
    m_remove->setVisible(ModelApiKeyStore::isStored());
}

// Shows the result of the last operation, in the primary colour for a failure. Empty text hides
// the line, which also makes statusText() return an empty string.
void ModelEndpointKeyForm::setStatus(const QString& text, bool failure)
{
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(failure ? ThemeHelper::primary.css()
                                                                     : ThemeHelper::textSecondary.css()));
    m_status->setVisible(!text.isEmpty());
}

QCoro::Task<void> ModelEndpointKeyForm::saveTypedKey()
{
    // Copied before the wait, so later edits to the field do not change the key being saved.
    const QString typed = m_field->text().trimmed();
    if (typed.isEmpty())
        co_return;
    // The form can be destroyed while the store is working. The guarded pointer turns null then,
    // and the check after the wait returns before any member is used.
    const QPointer<ModelEndpointKeyForm> self(this);
    QString failure;
    try {
        auto saving = ModelApiKeyStore::save(typed);
        co_await saving;
    } catch (const std::exception& error) {
        // The error is kept as text so that it is reported only after the check that the form
        // still exists. An empty `failure` stands for success below.
        failure = ErrorText::of(error);
    }
    if (!self)
        co_return;
    // On failure the field keeps its text, so the user can try again without pasting the key anew.
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("The key could not be stored: ") + failure, true);
        co_return;
    }
    // The key is cleared from the field only once it is stored. The refresh() below then finds the
    // field blank, disables Save and shows the new fingerprint and source.
    m_field->setText(QString());
    setStatus(QStringLiteral("Saved in %1. The next AI turn uses this key.").arg(ModelApiKeyStore::placeText()), false);
    refresh();
}

// Same pattern as saveTypedKey(): guard, wait, check, report. The typed text is left untouched.
QCoro::Task<void> ModelEndpointKeyForm::removeStoredKey()
{
    const QPointer<ModelEndpointKeyForm> self(this);
    QString failure;
    try {
        auto removing = ModelApiKeyStore::remove();
        co_await removing;
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    if (!self)
        co_return;
    setStatus(failure.isEmpty() ? QStringLiteral("The key was removed from %1.").arg(ModelApiKeyStore::placeText())
                                : QStringLiteral("The key could not be removed: ") + failure,
              !failure.isEmpty());
    // Runs after a failure too, so that the Remove button and the fingerprint show what the store
    // and the settings now report rather than what was attempted.
    refresh();
}

// --- the page ------------------------------------------------------------------------

bool AssignedApiKeyStatus::keyIsSet(const std::optional<QString>& key)
{
    return key && !key->trimmed().isEmpty();
}

// Uses `key` only while building and does not keep it, so a changed assignment needs a new widget.
// `administrator` affects the explanation alone, not the fingerprint.
AssignedApiKeyStatus::AssignedApiKeyStatus(bool administrator, const std::optional<QString>& key, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AssignedApiKeyStatus"));
    const bool set = keyIsSet(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* text = kitLabel(IdeSettingsDialog::apiKeyStatusText(administrator, set), 13, 400,
                            ThemeHelper::textSecondary, this);
    text->setObjectName(QStringLiteral("AssignedApiKeyText"));
    text->setWordWrap(true);
    column->addWidget(text);
    QLabel* box = fingerprintBox(QStringLiteral("AssignedApiKeyFingerprint"), this);
    // `set` decides both the explanation and this text, so a blank key reads as unassigned in both
    // places and is never fingerprinted.
    box->setText(set ? UserAdminDirectoryHelper::cursorKeyFingerprint(key) : QStringLiteral("No key assigned"));
    column->addWidget(box);
    column->addSpacing(8);
    // Independent of the assigned key: the form is added whether or not one is set.
    m_form = new ModelEndpointKeyForm(this);
    column->addWidget(m_form);
    column->addStretch(1);
}
