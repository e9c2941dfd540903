// The profile wizard's e-mail, phone and referral steps: their contents, their
// rebuild and their actions.

#include "view/complete_profile_view/complete_profile_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "model/account/user_map_readers.h"
#include "model/account/user_model.h"
#include "remote/services/callable_failure.h"
#include "remote/services/services.h"
#include "infra/app_constant/app_constant.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/account/country_dial_codes.h"
#include "infra/clock/app_clock.h"
#include "services/sales/sales_referral_code_helper.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"
#include "widgets/create_project/create_project_wizard_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The check mark of a verified address.
constexpr PaletteColor verifiedGreen = OrvanePalette::success;

// A line under an input; its gap above is part of it, so a hidden line leaves none.
QLabel* mutedLine(const QString& objectName, int gapAbove, QWidget* parent = nullptr,
                  PaletteColor color = ThemeHelper::textMuted)
{
    QLabel* label = themedLabel(QString(), {12, 0, color}, parent);
    label->setContentsMargins(0, gapAbove, 0, 0);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // The line starts hidden and empty. The e-mail and phone refreshes show it when there is
    // something to say, while the referral step has to show its fixed note itself.
    label->hide();
    return label;
}

// Keeps only what `keep` accepts of an edited text (mapped by `map`); the
// caret keeps its place among the kept characters.
void filterEdit(OrvaneTextField* input, const QString& text, const std::function<bool(QChar)>& keep,
                const std::function<QChar(QChar)>& map)
{
    // Without a line edit to ask, the caret counts as standing at the end of the text.
    const int cursor = input->lineEdit() ? input->lineEdit()->cursorPosition() : int(text.size());
    QString kept;
    int caret = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!keep(text.at(i)))
            continue;
        kept.append(map(text.at(i)));
        // The new caret is the number of kept characters that stood before the old one. With a
        // digit filter, "12a3" and the caret at 3 give "123" and the caret at 2, still between the
        // 2 and the 3.
        if (i < cursor)
            ++caret;
    }
    // An unchanged text is left alone, so ordinary typing does not rewrite the field. It also ends
    // the matter should setValue report a change again, because filtering an already filtered text
    // gives the same text.
    if (kept == text)
        return;
    input->setValue(TextEditingValue{kept, caret, caret});
}

// The range is compared by hand because QChar::isDigit also accepts the decimal digits of other
// scripts, and those would then end up in the phone number.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// --- Derived values ---------------------------------------------------------------

bool CompleteProfileView::canContinueEmail() const
{
    // This tests for blankness and nothing else: spaces alone keep the send button disabled, and
    // the format of the address is not judged here.
    return !m_email->text().trimmed().isEmpty();
}

// The answer is read from the account at each call, not from m_codeSent or the status message, so
// an address verified earlier counts at once. Without a current user it is false.
bool CompleteProfileView::isEmailVerified() const
{
    const UserModel* user = AccountProfileSetupHelper::currentUser();
    return user && AccountProfileSetupHelper::isEmailStepComplete(*user);
}

bool CompleteProfileView::isApplePrivateRelayUser() const
{
    const UserModel* user = AccountProfileSetupHelper::currentUser();
    return user && AccountProfileSetupHelper::isApplePrivateRelayUser(*user);
}

// Nothing is cached: the number is judged against the country chosen at the time of the call, so
// the same digits can get another result after a change of country.
PhoneNumberValidationResult CompleteProfileView::phoneValidation() const
{
    return PhoneNumberValidationHelper::validate(m_isoCode, m_phone->text());
}

// The label has three stages: before the first code, during the countdown and after it. With 12
// seconds left it reads "Resend code (12)"; at 0 the number goes.
QString CompleteProfileView::sendButtonLabel() const
{
    if (!m_codeSent)
        return QStringLiteral("Send verification code");
    if (m_secondsLeft > 0)
        return QStringLiteral("Resend code (%1)").arg(m_secondsLeft);
    return QStringLiteral("Resend code");
}

// --- E-mail step ------------------------------------------------------------------

QWidget* CompleteProfileView::buildEmailStep()
{
    auto* content = new QWidget();
    QVBoxLayout* layout = stepFieldsLayout(content);
    m_email = createInput(layout, QStringLiteral("emailInput"), QStringLiteral("Email"),
                          QStringLiteral("you@yourcompany.com"), Qt::ImhEmailCharactersOnly);
    // The check mark is a child of the input and in no layout, so it lies over the field and
    // refreshEmailStep has to place it by hand.
    m_emailCheck = new QLabel(MaterialIcons::glyph(QStringLiteral("check_circle")), m_email);
    m_emailCheck->setObjectName(QStringLiteral("emailVerifiedCheck"));
    m_emailCheck->setFont(MaterialIcons::font(20));
    QPalette green = m_emailCheck->palette();
    green.setColor(QPalette::WindowText, verifiedGreen.toQColor());
    m_emailCheck->setPalette(green);
    m_emailCheck->setFixedSize(22, 22);
    m_emailCheck->hide();

    m_emailStatus = mutedLine(QStringLiteral("emailStatus"), 8, content);
    layout->addWidget(m_emailStatus);

    // Label, gap and code boxes share one widget, so hiding it takes them away together and leaves
    // no empty space in the column.
    m_codeSection = new QWidget(content);
    auto* codeLayout = new QVBoxLayout(m_codeSection);
    codeLayout->setContentsMargins(0, 10, 0, 0);
    codeLayout->setSpacing(0);
    QLabel* codeLabel = themedLabel(QStringLiteral("Enter the code"), {13, 500}, m_codeSection);
    codeLayout->addWidget(codeLabel);
    codeLayout->addSpacing(8);
    m_code = new OneTimeCodeField(codeLength, m_codeSection);
    // The last digit starts the check; there is no button for it. The code is captured by value
    // because the signal's reference need not outlive the handler, whereas the action may.
    connect(m_code, &OneTimeCodeField::completed, this,
            [this](const QString& code) { startStepAction([this, code] { return verifyEmailCode(code); }); });
    codeLayout->addWidget(m_code);
    m_codeSection->hide();
    layout->addWidget(m_codeSection);

    layout->addSpacing(10);
    m_sendButton = new GuardedOutlinedButton(QStringLiteral("Send verification code"), content);
    m_sendButton->setObjectName(QStringLiteral("sendCodeButton"));
    m_sendButton->setOnPressed([this] { return runStepAction([this] { return sendEmailVerification(); }); });
    auto* sendRow = new QHBoxLayout();
    sendRow->addWidget(m_sendButton);
    sendRow->addStretch(1);
    layout->addLayout(sendRow);
    layout->addStretch(1);
    return content;
}

// Each part is set from the state and the given flag, with nothing remembered from the refresh
// before. Change the state first and refresh afterwards, or the step keeps showing the old one.
void CompleteProfileView::refreshEmailStep(bool verified)
{
    StepWidgets& step = m_stepWidgets[int(CompleteProfileStep::email)];
    step.subtitle->setText(isApplePrivateRelayUser()
                               ? QStringLiteral("Apple gave us a private relay address. Enter your real work email so "
                                                "we can reach you.")
                               : QStringLiteral("Confirm your work email so we can reach you about billing and security."));
    step.panel->setSubtitle(verified ? QStringLiteral("Verified") : QStringLiteral("We will email you a 5-digit code"));

    // A verified address is locked, so the text in the field cannot drift away from the address
    // that was confirmed.
    m_email->setFieldEnabled(!verified);
    // Room for the check mark at the field's end.
    m_email->setTrailingReserve(verified ? 26 : 0);
    m_emailCheck->setVisible(verified);
    // The mark sits 8 pixels in from the right edge and is centred vertically: in a field 400 wide
    // and 44 high, the 22-pixel mark goes to x 370, y 11. The place depends on the field's present
    // size, so it is worked out again at each refresh.
    m_emailCheck->move(m_email->width() - m_emailCheck->width() - 8, (m_email->height() - m_emailCheck->height()) / 2);

    // The phone step's status line reads the same m_statusMessage; there is one message for the
    // whole view, not one for each step.
    m_emailStatus->setVisible(m_statusMessage.has_value());
    m_emailStatus->setText(m_statusMessage.value_or(QString()));

    m_codeSection->setVisible(!verified && m_codeSent);
    m_code->setEnabled(!m_busy);

    m_sendButton->setVisible(!verified);
    m_sendButton->setText(sendButtonLabel());
    // The countdown blocks the button once a code has been sent. At 0 it can be pressed again,
    // provided an address is typed and no action is running.
    const bool countdownRunning = m_codeSent && m_secondsLeft > 0;
    m_sendButton->setEnabled(canContinueEmail() && !m_busy && !countdownRunning);
}

QCoro::Task<void> CompleteProfileView::sendEmailVerification()
{
    // The guard must be taken before the wait. It turns null when the view is destroyed, which a
    // test of the raw this pointer could not reveal.
    QPointer<CompleteProfileView> self(this);
    // The address is copied before the wait, so the status message names the one the code was
    // requested for, even if the field changes meanwhile.
    const QString email = m_email->text();
    QCoro::Task<void> sending = AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), email);
    co_await sending;
    if (!self)
        co_return;
    // This point is reached when sending succeeded. If it throws, the state stays as it was: no
    // code boxes open, no message claims a code was sent and no countdown starts.
    m_codeSent = true;
    // After a resend, digits typed for the earlier code must not mix with those of the new one.
    m_code->clear();
    m_statusMessage = QStringLiteral("We sent a 5-digit code to ") + email.trimmed() + QLatin1Char('.');
    refresh();
    startResendEmailTimer();
}

void CompleteProfileView::startResendEmailTimer()
{
    // A countdown still running is stopped before the count is reset; the timer object itself is
    // kept and used again for each resend.
    if (m_resendTimer)
        m_resendTimer->stop();
    // The count is set before the refresh, so the button is disabled and shows the full time at
    // once and not one second later.
    m_secondsLeft = AppConstant::emailCodeResendSeconds;
    refresh();
    if (!m_resendTimer)
        m_resendTimer = AppClock::instance().createTimer();
    // The timer belongs to the view: it goes, and stops, with it.
    m_resendTimer->start(std::chrono::seconds(1), /*periodic=*/true, [this] {
        m_secondsLeft = qMax(0, m_secondsLeft - 1);
        // The timer stops itself at zero, before the last refresh. From 2 the ticks give 1 and
        // then 0, and that final refresh is what brings back the plain "Resend code" label.
        if (m_secondsLeft == 0)
            m_resendTimer->stop();
        refresh();
    });
}

// The code is taken by value so that the coroutine owns its copy across the wait. A rejected code
// comes back as false and is handled here; a thrown failure leaves the coroutine for the action
// runner to report.
QCoro::Task<void> CompleteProfileView::verifyEmailCode(QString code)
{
    QPointer<CompleteProfileView> self(this);
    QCoro::Task<bool> verifying = AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), code, m_email->text());
    const bool accepted = co_await verifying;
    if (!self)
        co_return;
    if (accepted) {
        // No verified flag is set here, since isEmailVerified asks the account; this only leaves
        // the message and has the step redrawn.
        m_statusMessage = emailVerifiedMessage;
        refresh();
        co_return;
    }
    // A wrong code is no failure: the boxes empty, the countdown goes on.
    m_code->clear();
    showSnackBar(invalidCodeMessage);
}

// --- Phone step -------------------------------------------------------------------

QWidget* CompleteProfileView::buildPhoneStep()
{
    auto* content = new QWidget();
    QVBoxLayout* layout = stepFieldsLayout(content);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    CountryDialCodePicker::Options picker;
    // The country is one value for the whole view: the picker starts from m_isoCode and reports
    // changes through setIsoCode, and validation and saving read that same member.
    picker.isoCode = m_isoCode;
    picker.displayMode = CountryPickerDisplayMode::dialCode;
    picker.width = 132;
    picker.onChanged = [this](const QString& isoCode) { setIsoCode(isoCode); };
    m_dialCodePicker = new CountryDialCodePicker(picker, content);
    m_dialCodePicker->setObjectName(QStringLiteral("dialCodePicker"));
    row->addWidget(m_dialCodePicker);
    OrvaneTextField::Options phone;
    // This is a copy of the theme's decoration, so the hint text set on it stays with this field.
    FieldDecoration decoration = ThemeHelper::instance().darkTheme().inputDecoration;
    decoration.hintText = QStringLiteral("Mobile number");
    phone.decoration = decoration;
    // The keyboard hint still allows dialling signs such as + and *, so the change handler has to
    // drop them.
    phone.keyboardType = Qt::ImhDialableCharactersOnly;
    // Only digits stay, whether typed or pasted.
    phone.onChanged = [this](const QString& text) {
        // The lambda reads m_phone when it runs, and the member is assigned further down, so it
        // relies on no change being reported during the field's construction. "555-0100" becomes
        // "5550100" here, before the refresh validates it.
        filterEdit(m_phone, text, isAsciiDigit, [](QChar c) { return c; });
        refresh();
    };
    m_phone = new OrvaneTextField(phone, content);
    m_phone->setObjectName(QStringLiteral("phoneInput"));
    m_phone->editor()->setAccessibleName(QStringLiteral("Mobile number"));
    row->addWidget(m_phone, 1);
    layout->addLayout(row);

    m_phoneError = mutedLine(QStringLiteral("phoneError"), 8, content, ThemeHelper::danger);
    layout->addWidget(m_phoneError);
    m_phoneHint = mutedLine(QStringLiteral("phoneHint"), 6, content);
    layout->addWidget(m_phoneHint);
    m_phoneStatus = mutedLine(QStringLiteral("phoneStatus"), 8, content);
    layout->addWidget(m_phoneStatus);
    layout->addStretch(1);
    return content;
}

void CompleteProfileView::refreshPhoneStep(const PhoneNumberValidationResult& validation)
{
    // An empty field is not yet a mistake: it shows the hint without the error. A wrong number
    // shows both, where a hint exists, and a valid one shows neither.
    const bool empty = m_phone->text().trimmed().isEmpty();
    m_phoneError->setVisible(!empty && !validation.isValid);
    m_phoneError->setText(validation.message.isEmpty() ? AccountProfileSetupHelper::messageInvalidMobile
                                                       : validation.message);
    m_phoneHint->setVisible(validation.hint.has_value() && (empty || !validation.isValid));
    m_phoneHint->setText(validation.hint.value_or(QString()));
    m_phoneStatus->setVisible(m_statusMessage.has_value());
    m_phoneStatus->setText(m_statusMessage.value_or(QString()));
}

// Dial code, country name and ISO code all come from the current selection, so they are saved as a
// matching set. Nothing of the view is touched after the wait, hence no guard here; a caller that
// goes on needs its own.
QCoro::Task<void> CompleteProfileView::savePhoneNumber()
{
    QCoro::Task<void> saving = AccountProfileSetupHelper::savePhoneNumber(
        CountryDialCodes::dialCodeForIso(m_isoCode), selectedCountryName(), m_isoCode, m_phone->text());
    co_await saving;
}

QCoro::Task<void> CompleteProfileView::savePhoneAndContinue()
{
    QPointer<CompleteProfileView> self(this);
    QCoro::Task<void> saving = savePhoneNumber();
    co_await saving;
    if (!self)
        co_return;
    // The number is already saved at this point. With a referral step to come, finalizing is left
    // to finishSetup; otherwise it happens here, so each route through the wizard finalizes in one
    // place.
    if (showsReferralStep()) {
        goToStep(CompleteProfileStep::referral);
        co_return;
    }
    QCoro::Task<void> finalizing = AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices));
    co_await finalizing;
    if (self)
        exitAfterSuccess();
}

// --- Referral step ----------------------------------------------------------------

QWidget* CompleteProfileView::buildReferralStep()
{
    auto* content = new QWidget();
    QVBoxLayout* layout = stepFieldsLayout(content);
    m_referral = createInput(layout, QStringLiteral("referralInput"), QStringLiteral("Referral code (optional)"),
                             QStringLiteral("AB12CD34"));
    // Every character is capitalised as it is typed.
    m_referral->setOnChanged([this](const QString& text) {
        // Every character is kept, so the filter serves only to map: "ab12" becomes "AB12" with
        // the caret where it was. One character maps to one, so the length does not change.
        filterEdit(m_referral, text, [](QChar) { return true; }, [](QChar c) { return c.toUpper(); });
        refresh();
    });
    QLabel* note = mutedLine(QStringLiteral("referralNote"), 8, content);
    note->setText(QStringLiteral("You can leave this empty and tap Finish setup."));
    note->show();
    layout->addWidget(note);
    layout->addStretch(1);
    return content;
}

// A normal return means the setup may go on, whether a code was applied or there was none to
// apply. A code that is malformed or refused is reported by throwing, which stops the caller.
QCoro::Task<void> CompleteProfileView::applyReferralCodeIfNeeded()
{
    if (isEditMode() || !showsReferralStep())
        co_return;
    const QString typed = m_referral->text().trimmed();
    if (typed.isEmpty())
        co_return;
    // The code's form is checked before the backend is asked, so a malformed one costs no request
    // and gets its own message.
    const std::optional<QString> code = SalesReferralCodeHelper::normalize(typed);
    if (!code)
        throw AccountProfileSetupException(invalidReferralMessage);
    // The reply is declared outside the try block so that it can be judged after it; the exception
    // thrown for a negative reply then does not pass through the handler for failed calls.
    Services::Map reply;
    try {
        QCoro::Task<Services::Map> applying = appContainer().read(backendServices).applySalesReferralCode(*code);
        reply = co_await applying;
    } catch (const std::exception& error) {
        // A refusal of the backend shows its own message; other errors pass on.
        const std::optional<CallableFailure::Details> failure = CallableFailure::inspect(error);
        if (!failure)
            throw;
        throw AccountProfileSetupException(failure->message.isEmpty() ? referralNotAppliedMessage : failure->message);
    }
    // Only a JSON true applies: "no", 1 or a missing field do not.
    if (!reply || !UserMapReaders::isTrue(reply->value(QStringLiteral("ok"))))
        throw AccountProfileSetupException(referralNotAppliedMessage);
}

// The order matters: the referral code goes first, and if it is refused the exception skips
// finalizing, so the user stays on the step and can correct the code or clear it.
QCoro::Task<void> CompleteProfileView::finishSetup()
{
    QPointer<CompleteProfileView> self(this);
    QCoro::Task<void> applying = applyReferralCodeIfNeeded();
    co_await applying;
    if (!self)
        co_return;
    QCoro::Task<void> finalizing = AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices));
    co_await finalizing;
    if (self)
        exitAfterSuccess();
}
