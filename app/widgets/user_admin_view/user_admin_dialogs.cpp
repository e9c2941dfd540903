/*
 * Builds the bodies of two admin dialogs, one that changes a user's token balance and one that
 * assigns or removes a model endpoint key, and opens them in a shared modal shell. Both bodies
 * keep their state in a saving flag, a message and a success flag, and refresh() copies that state
 * into the widgets, so code that changes it calls refresh() afterwards. The actions are
 * coroutines: they check the input, lock the form, wait for the controller, and make sure the
 * dialog still exists before they touch it again.
 */
#include "widgets/user_admin_view/user_admin_dialogs.h"

#include "controller/user_admin_controller/controller_user_admin.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/ai/context/conversation_context_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLabel* box(const QString& text, bool monospace, QWidget* parent)
{
    QLabel* shown = kitLabel(text, TypeScale::body, QFont::Medium, ThemeHelper::text, parent, SalesUi::labelLook);
    // The style rule below selects by this object name, so the two have to match or the box loses
    // its frame.
    shown->setObjectName(QStringLiteral("userAdminValueBox"));
    shown->setStyleSheet(QStringLiteral("QLabel#userAdminValueBox { background: %1; border: 1px solid %2;"
                                        " border-radius: 8px; padding: 10px 12px; }")
                             .arg(ThemeHelper::surface.css(), ThemeHelper::outline.css()));
    if (monospace) {
        QFont font = shown->font();
        // The second family is the fallback when the first is not installed, and the style hint
        // steers Qt if neither is found.
        font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
        shown->setFont(font);
    }
    return shown;
}

// Without a message the line is hidden, so it takes no room in the column. The success flag picks
// the colour and has no effect on the text.
void showMessage(QLabel* line, const std::optional<QString>& message, bool success)
{
    line->setVisible(message.has_value());
    line->setText(message.value_or(QString()));
    QPalette palette = line->palette();
    // A success reads in the success green: the accent is an orange that
    // passes for the error red.
    palette.setColor(QPalette::WindowText, (success ? OrvanePalette::success : ThemeHelper::danger).toQColor());
    line->setPalette(palette);
}

QString explanationFor(UserAdminTokenMode mode)
{
    switch (mode) {
    case UserAdminTokenMode::set: return QStringLiteral("Replace their current balance.");
    case UserAdminTokenMode::add: return QStringLiteral("Add this many tokens.");
    case UserAdminTokenMode::subtract: return QStringLiteral("Remove this many tokens. The balance cannot go below zero.");
    }
    // Reached only for a value outside the enumerators. With no default case, a compiler can warn
    // when a new mode is left out.
    return {};
}

// The busy state replaces the text with an hourglass, so the caller passes the label each time for
// it to be put back afterwards.
void setBusyLabel(QPushButton* button, bool busy, const QString& label)
{
    button->setText(busy ? QString() : label);
    button->setIcon(busy ? MaterialIcons::icon(QStringLiteral("hourglass_top"), 16, ThemeHelper::white.toQColor())
                         : QIcon());
}

} // namespace

QString userAdminDialogSubtitle(const UserModel& user)
{
    const QString email = UserAdminDirectoryHelper::email(user);
    const QString name = UserAdminDirectoryHelper::displayName(user);
    // The name stands alone when there is no email, so no separator is left dangling.
    return email.isEmpty() ? name : name + QStringLiteral(" · ") + email;
}

// --- Token balance -------------------------------------------------------------

UserAdminTokenDialog::UserAdminTokenDialog(ControllerUserAdmin& controller, UserModel user, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_user(std::move(user))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* intro = kitLabel(QStringLiteral("Changes go through the billing ledger. The user sees the new balance immediately."),
                             TypeScale::body, QFont::Normal, ThemeHelper::textSecondary, this, SalesUi::labelLook);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addWidget(kitLabel(QStringLiteral("Current balance"), TypeScale::small, QFont::DemiBold,
                               ThemeHelper::textMuted, this, SalesUi::labelLook));
    // The box starts empty; the refresh() at the end of the constructor fills it.
    m_balance = box(QString(), false, this);
    column->addWidget(m_balance);

    QList<QWidget*> chips;
    // The order of the chips has to match the modes array in refresh(), which pairs the two by
    // index. A chip added or moved here needs the same change there, or the wrong one is
    // highlighted.
    for (const auto& [text, mode] : {std::pair{QStringLiteral("Set to"), UserAdminTokenMode::set},
                                     std::pair{QStringLiteral("Add"), UserAdminTokenMode::add},
                                     std::pair{QStringLiteral("Remove"), UserAdminTokenMode::subtract}}) {
        auto* chip = new OrvaneOptionChip(text, this);
        // The callback outlives this loop, so it captures its own copy of the mode.
        const UserAdminTokenMode chosen = mode;
        chip->setOnTap([this, chosen] { selectMode(chosen); });
        m_chips.append(chip);
        chips.append(chip);
    }
    column->addWidget(new OrvaneOptionChipRow(chips, 8, false, false, this));

    OrvaneTextField::Options amount;
    ThemeHelper::DialogFieldTexts amountTexts;
    amountTexts.hintText = QStringLiteral("Amount");
    amount.decoration = ThemeHelper::orvaneDialogFieldDecoration(amountTexts);
    amount.keyboardType = Qt::ImhDigitsOnly;
    amount.submitOnEnter = true;
    amount.onSubmitted = [this](const QString&) {
        // Enter starts a save without going through the Update button, so it checks the saving
        // flag itself and cannot start a second one.
        if (!m_saving)
            GuardedScope::start(save());
    };
    m_amount = new OrvaneTextField(amount, this);
    m_amount->setObjectName(QStringLiteral("userAdminAmountField"));
    // The input hint above merely suggests a keyboard; this validator is what refuses signs,
    // separators and letters while typing. The pattern also accepts an empty field, so save()
    // still has to check the amount.
    if (m_amount->lineEdit())
        m_amount->lineEdit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_amount));
    column->addWidget(m_amount);
    m_explanation = kitLabel(QString(), TypeScale::caption, QFont::Normal, ThemeHelper::textMuted, this,
                             SalesUi::labelLook);
    column->addWidget(m_explanation);

    OrvaneTextField::Options note;
    ThemeHelper::DialogFieldTexts noteTexts;
    noteTexts.hintText = QStringLiteral("Note (optional)");
    note.decoration = ThemeHelper::orvaneDialogFieldDecoration(noteTexts);
    m_note = new OrvaneTextField(note, this);
    m_note->setObjectName(QStringLiteral("userAdminNoteField"));
    column->addWidget(m_note);
    m_messageLine = kitLabel(QString(), TypeScale::small, QFont::Medium, ThemeHelper::danger, this, SalesUi::labelLook);
    m_messageLine->setWordWrap(true);
    column->addWidget(m_messageLine);

    m_close = SalesUi::textButton(QStringLiteral("Close"), this);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // The close callback is set after construction, by showDialog() for example. Until then
        // the button does nothing.
        if (m_onClose)
            m_onClose();
    });
    m_update = SalesUi::filledButton(QStringLiteral("Update"), this);
    connect(m_update, &QPushButton::clicked, this, [this] { GuardedScope::start(save()); });
    // The balance follows the controller's row of this user.
    connect(&controller, &ControllerUserAdmin::changed, this, [this] { refresh(); });
    // This has to come last, because refresh() uses the widgets created above without checking
    // them for null.
    refresh();
}

// The buttons are created here but not added to the column; the shell receives them through this
// list.
QList<QWidget*> UserAdminTokenDialog::actions() const
{
    return QList<QWidget*>{m_close, m_update};
}

void UserAdminTokenDialog::selectMode(UserAdminTokenMode mode)
{
    // A mode change during a save would make the form show something other than the request that
    // was sent.
    if (m_saving)
        return;
    m_mode = mode;
    refresh();
}

QString UserAdminTokenDialog::currentBalanceText() const
{
    return m_balance->text();
}

QString UserAdminTokenDialog::explanation() const
{
    return m_explanation->text();
}

// Brings the widgets in line with the members. The balance starts from the user copy taken at
// opening and is replaced by the controller's row with the same uid, so a user missing from that
// list keeps the opening value. A negative balance is shown as 0.
void UserAdminTokenDialog::refresh()
{
    qint64 balance = m_user.tokenBalance;
    if (m_controller)
        for (const UserModel& row : m_controller->users())
            if (row.uid() == m_user.uid())
                balance = row.tokenBalance;
    m_balance->setText(formatGroupedNumber(std::max<qint64>(0, balance)) + QStringLiteral(" tokens"));
    // Same order as the chips in the constructor.
    const UserAdminTokenMode modes[] = {UserAdminTokenMode::set, UserAdminTokenMode::add, UserAdminTokenMode::subtract};
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setSelected(modes[i] == m_mode);
        m_chips.at(i)->setEnabled(!m_saving);
    }
    m_explanation->setText(explanationFor(m_mode));
    m_amount->setEnabled(!m_saving);
    m_note->setEnabled(!m_saving);
    showMessage(m_messageLine, m_message, m_success);
    m_close->setEnabled(!m_saving);
    m_update->setEnabled(!m_saving);
    setBusyLabel(m_update, m_saving, QStringLiteral("Update"));
}

// Sends the change and reports the outcome in the message line. Invalid input ends it before the
// form is locked, so the user can correct it at once.
QCoro::Task<void> UserAdminTokenDialog::save()
{
    const QString uid = m_user.uid();
    const std::optional<qint64> amount = UserAdminDirectoryHelper::parseTokenAmount(m_amount->text());
    if (uid.isEmpty() || !amount) {
        m_success = false;
        // When both are missing, the user id is reported first, since no amount could make the
        // request work.
        m_message = uid.isEmpty() ? QStringLiteral("Missing user id.") : QStringLiteral("Enter a whole number of tokens.");
        refresh();
        co_return;
    }
    if (!m_controller)
        co_return;
    // The dialog may be closed and destroyed while the request runs. The coroutine resumes anyway,
    // so this pointer has to be checked before a member is used again.
    QPointer<UserAdminTokenDialog> self(this);
    // Set before the wait, so that refresh() disables the fields, chips and buttons and an old
    // message does not stay up beside a new request.
    m_saving = true;
    m_message.reset();
    refresh();
    auto saving = m_controller->setTokenBalance(*amount, m_mode, m_note->text().trimmed(), uid);
    const std::optional<QString> result = co_await saving;
    if (!self)
        co_return;
    m_saving = false;
    // The controller returns an error text on failure and nothing on success, so an empty result
    // means the change went through.
    m_success = !result.has_value();
    m_message = result.value_or(QStringLiteral("Token balance updated."));
    // Clearing the amount keeps a second click from applying the same Add or Remove again. After a
    // failure it stays in place for another try.
    if (m_success)
        m_amount->setText(QString());
    refresh();
}

// --- Agent key -----------------------------------------------------------------

UserAdminCursorKeyDialog::UserAdminCursorKeyDialog(ControllerUserAdmin& controller, UserModel user, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_user(std::move(user))
{
    // The question is held as a function, and clear() waits for its answer. If it is empty,
    // clear() does nothing.
    m_confirm = [](QWidget* context) -> QCoro::Task<bool> {
        ConfirmDialogOptions ask;
        ask.title = QStringLiteral("Remove model endpoint key?");
        ask.message = QStringLiteral("This user will fall back to Orvane credits and the model endpoint key set up on "
                                     "their computer.");
        ask.confirmLabel = QStringLiteral("Remove key");
        ask.tone = OrvaneDialogTone::Destructive;
        auto asking = showOrvaneConfirmDialog(context, ask);
        const bool confirmed = co_await asking;
        co_return confirmed;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* intro = kitLabel(QStringLiteral("Paste the model endpoint key this person's AI turns use. Use one key per person. "
                                            "The list only shows a fingerprint, not the full secret."), TypeScale::body,
                             QFont::Normal, ThemeHelper::textSecondary, this, SalesUi::labelLook);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addWidget(kitLabel(QStringLiteral("Current key"), TypeScale::small, QFont::DemiBold, ThemeHelper::textMuted,
                               this, SalesUi::labelLook));
    // The state when the dialog opened; it stays so after a change.
    const bool hadKey = UserAdminDirectoryHelper::hasKey(m_user);
    // A stored key is shown as its fingerprint, so the full key does not appear in this box.
    m_current = box(hadKey ? UserAdminDirectoryHelper::cursorKeyFingerprint(m_user.personalCursorApiKey)
                           : QStringLiteral("No key assigned"),
                    true, this);
    column->addWidget(m_current);
    column->addWidget(kitLabel(QStringLiteral("New key"), TypeScale::small, QFont::DemiBold, ThemeHelper::textMuted,
                               this, SalesUi::labelLook));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    OrvaneTextField::Options options;
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = QStringLiteral("Paste a key (key_…)");
    options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    options.obscureText = true;
    options.autocorrect = false;
    options.enableSuggestions = false;
    options.submitOnEnter = true;
    options.onSubmitted = [this](const QString&) {
        // As in the token dialog, Enter bypasses the button, so the saving flag is checked here.
        if (!m_saving)
            GuardedScope::start(save());
    };
    m_field = new OrvaneTextField(options, this);
    m_field->setObjectName(QStringLiteral("userAdminKeyField"));
    // The visible caption is a separate label, so the editor needs a name of its own for screen
    // readers.
    m_field->editor()->setAccessibleName(QStringLiteral("New model endpoint key"));
    row->addWidget(m_field, 1);
    m_eye = new QPushButton(this);
    m_eye->setFlat(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    connect(m_eye, &QPushButton::clicked, this, [this] { toggleObscured(); });
    row->addWidget(m_eye);
    column->addLayout(row);
    m_messageLine = kitLabel(QString(), TypeScale::small, QFont::Medium, ThemeHelper::danger, this, SalesUi::labelLook);
    m_messageLine->setWordWrap(true);
    column->addWidget(m_messageLine);

    // The button exists only if the user had a key at opening, which is why actions() checks it
    // for null.
    if (hadKey) {
        m_remove = SalesUi::textButton(QStringLiteral("Remove key"), this);
        QPalette palette = m_remove->palette();
        palette.setColor(QPalette::ButtonText, ThemeHelper::danger.toQColor());
        m_remove->setPalette(palette);
        m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(ThemeHelper::danger.css()));
        connect(m_remove, &QPushButton::clicked, this, [this] { GuardedScope::start(clear()); });
    }
    m_close = SalesUi::textButton(QStringLiteral("Close"), this);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    m_assign = SalesUi::filledButton(QStringLiteral("Assign key"), this);
    connect(m_assign, &QPushButton::clicked, this, [this] { GuardedScope::start(save()); });
    refresh();
}

QList<QWidget*> UserAdminCursorKeyDialog::actions() const
{
    // refresh() enables and disables the buttons through this same list, so a button left out of
    // it would stay clickable during a save.
    QList<QWidget*> buttons;
    if (m_remove)
        buttons << m_remove;
    buttons << m_close << m_assign;
    return buttons;
}

QString UserAdminCursorKeyDialog::currentKeyText() const
{
    return m_current->text();
}

void UserAdminCursorKeyDialog::toggleObscured()
{
    if (m_saving)
        return;
    m_obscured = !m_obscured;
    refresh();
}

void UserAdminCursorKeyDialog::refresh()
{
    // Hidden text uses the password echo mode, which changes the display and leaves text() as
    // typed, so save() reads the real key either way.
    if (m_field->lineEdit())
        m_field->lineEdit()->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tooltip name what a click will do, not the current state: a hidden key shows the
    // open eye and "Show API key".
    m_eye->setIcon(MaterialIcons::icon(m_obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 18,
                                       ThemeHelper::textSecondary.toQColor()));
    m_eye->setToolTip(m_obscured ? QStringLiteral("Show API key") : QStringLiteral("Hide API key"));
    m_eye->setEnabled(!m_saving);
    m_field->setEnabled(!m_saving);
    showMessage(m_messageLine, m_message, m_success);
    for (QWidget* button : actions())
        button->setEnabled(!m_saving);
    // Removing a key sets the same saving flag, so the hourglass appears on this button then too.
    setBusyLabel(m_assign, m_saving, QStringLiteral("Assign key"));
}

QCoro::Task<void> UserAdminCursorKeyDialog::save()
{
    const QString uid = m_user.uid();
    // Spaces and line breaks picked up while copying are cut off, and a field holding nothing else
    // counts as empty.
    const QString key = m_field->text().trimmed();
    if (uid.isEmpty() || key.isEmpty()) {
        m_success = false;
        // Here an empty key is reported before a missing user id, the reverse of the token dialog.
        m_message = key.isEmpty() ? QStringLiteral("Paste a model endpoint key.") : QStringLiteral("Missing user id.");
        refresh();
        co_return;
    }
    if (!m_controller)
        co_return;
    // Guards the resume after the wait, when the dialog may already be gone.
    QPointer<UserAdminCursorKeyDialog> self(this);
    m_saving = true;
    m_message.reset();
    refresh();
    auto saving = m_controller->setCursorApiKey(key, uid);
    // The controller reports only yes or no here, so the message below is a fixed text for either
    // case.
    const bool saved = co_await saving;
    if (!self)
        co_return;
    m_saving = false;
    m_success = saved;
    m_message = saved ? QStringLiteral("Saved. This user will use the assigned key.") : QStringLiteral("Could not save the key.");
    // A saved key is removed from the field so that it does not linger in the open dialog. After a
    // failure it stays, sparing the user another paste.
    if (saved)
        m_field->setText(QString());
    refresh();
}

// Removes the key after a confirmation. The form is locked only once the user has agreed, so a
// refusal leaves the dialog and its message as they were.
QCoro::Task<void> UserAdminCursorKeyDialog::clear()
{
    const QString uid = m_user.uid();
    if (uid.isEmpty() || !m_confirm)
        co_return;
    QPointer<UserAdminCursorKeyDialog> self(this);
    auto asking = m_confirm(this);
    const bool confirmed = co_await asking;
    // The order matters: self is tested first, because reading m_controller after the dialog has
    // been destroyed would touch freed memory.
    if (!self || !confirmed || !m_controller)
        co_return;
    m_saving = true;
    m_message.reset();
    refresh();
    auto removing = m_controller->clearCursorApiKey(uid);
    const bool removed = co_await removing;
    // The removal is a second wait, so the dialog's existence has to be checked once more.
    if (!self)
        co_return;
    m_saving = false;
    m_success = removed;
    m_message = removed ? QStringLiteral("Key removed.") : QStringLiteral("Could not remove the key.");
    refresh();
}

// --- Opening -------------------------------------------------------------------

namespace {

// Opens either dialog body in the shell and finishes when the dialog's task does. A Dialog type
// needs a constructor taking the controller and the user, a setOnClose() and an actions() list.
template <class Dialog>
QCoro::Task<void> showDialog(QWidget* context, ControllerUserAdmin& controller, UserModel user, QString title,
                             QString icon)
{
    QPointer<ControllerUserAdmin> guard(&controller);
    // The captures are copies, so the builder does not depend on this function's parameters when
    // it runs.
    DialogBuilder builder = [guard, user, title, icon](OrvaneModalRoute& route) -> QWidget* {
        auto* body = new Dialog(*guard, user);
        // The close callback lives in the body and may be called when the route no longer exists,
        // so it holds a guarded pointer and then does nothing.
        QPointer<OrvaneModalRoute> open(&route);
        body->setOnClose([open] {
            if (open)
                open->pop();
        });
        OrvaneDialogShellConfig config;
        config.title = title;
        config.subtitle = userAdminDialogSubtitle(user);
        config.icon = icon;
        config.accentColor = SalesThemeRole::accent;
        config.width = 480;
        // The body was created without a parent and is handed to the shell here, together with its
        // buttons.
        return new OrvaneDialogShell(config, body, body->actions());
    };
    if (!guard)
        co_return;
    auto showing = showOrvaneDialog(context, std::move(builder));
    co_await showing;
}

} // namespace

// Fixes the body type, title and icon for the token dialog. The caller can await it to continue
// after the dialog has finished.
QCoro::Task<void> showUserAdminTokenDialog(QWidget* context, ControllerUserAdmin& controller, UserModel user)
{
    auto showing = showDialog<UserAdminTokenDialog>(context, controller, std::move(user),
                                                    QStringLiteral("Token balance"), QStringLiteral("toll"));
    co_await showing;
}

// The same for the key dialog.
QCoro::Task<void> showUserAdminCursorKeyDialog(QWidget* context, ControllerUserAdmin& controller, UserModel user)
{
    auto showing = showDialog<UserAdminCursorKeyDialog>(context, controller, std::move(user),
                                                        QStringLiteral("Model endpoint key"), QStringLiteral("key"));
    co_await showing;
}
