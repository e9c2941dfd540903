#pragma once
// The profile wizard: a full-window screen in which a signed-in user gives
// name and country, company, a verified work e-mail, a mobile number and, for
// users in no sales portfolio yet, an optional referral code. Without
// arguments it is the first-time wizard (it replaced the route stack and is
// left only by finishing); with CompleteProfileArgs it is the edit mode pushed
// by the profile menu, left by its back bar or by saving the phone step.
//
// Step actions that write or send run one at a time (busy flag); a refusal's
// message, or "Something went wrong. Try again.", shows in a snack bar. Every
// action checks after each wait that the view still exists before it touches
// the view or navigates.

#include "services/account/phone_number_validation_helper.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class AppTimer;
class CountryDialCodePicker;
class CreateProjectStepRailWidget;
class CreateProjectWizardPanel;
class GuardedButton;
class OneTimeCodeField;
class OrvaneScaffoldMessenger;
class OrvaneSpinner;
class OrvaneTextField;
class QLabel;
class QPushButton;
class QRect;
class QStackedWidget;
class QVBoxLayout;
struct UserModel;

// The profile menu's argument: edit mode. The view does not read the flag.
struct CompleteProfileArgs {
    bool isEdit = true;
    bool operator==(const CompleteProfileArgs&) const = default;
};
Q_DECLARE_METATYPE(CompleteProfileArgs)

enum class CompleteProfileStep { profile, company, email, phone, referral };

class CompleteProfileView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentMaxWidth = 760;
    static constexpr int panelHeight = 272;
    static constexpr int columnBottomMargin = 24;
    // Space kept between the action row and a snack bar.
    static constexpr int snackBarGap = 12;
    static constexpr int codeLength = 5;

    static inline const QString genericFailure = QStringLiteral("Something went wrong. Try again.");
    static inline const QString invalidCodeMessage = QStringLiteral("Invalid code. Try again.");
    static inline const QString emailVerifiedMessage = QStringLiteral("Email verified.");
    static inline const QString invalidReferralMessage =
        QStringLiteral("Enter a valid 8-character referral code, or leave it blank.");
    static inline const QString referralNotAppliedMessage = QStringLiteral("That referral code could not be applied.");

    explicit CompleteProfileView(std::optional<CompleteProfileArgs> args = std::nullopt, QWidget* parent = nullptr);
    ~CompleteProfileView() override;

    // The route table's builder: edit mode only when the route's arguments are
    // a CompleteProfileArgs.
    static CompleteProfileView* create(const QVariant& arguments);

    // State, for the screen's own checks and tests.
    CompleteProfileStep currentStep() const { return m_step; }
    bool isBusy() const { return m_busy; }
    bool codeSent() const { return m_codeSent; }
    int secondsLeft() const { return m_secondsLeft; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const QString& selectedIsoCode() const { return m_isoCode; }
    bool isEditMode() const { return m_args.has_value(); }
    bool showsReferralStep() const;
    QStringList stepLabels() const;
    QString finishLabel() const;
    QString selectedCountryName() const;
    PhoneNumberValidationResult phoneValidation() const;
    // The label of the e-mail step's send button as it stands.
    QString sendButtonLabel() const;

    // Moves to a step at once (the Back buttons).
    void goToStep(CompleteProfileStep step);

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Action = std::function<QCoro::Task<void>()>;

    void keepActionsClearOf(const QRect& snackBarArea);

    struct StepWidgets {
        QWidget* body = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        CreateProjectWizardPanel* panel = nullptr;
        QPushButton* back = nullptr;
        GuardedButton* primary = nullptr;
        QString primaryLabel = QStringLiteral("Continue");
        OrvaneSpinner* spinner = nullptr;
    };

    // Building (once).
    void buildFrame();
    StepWidgets buildStep(CompleteProfileStep step, const QString& title, const QString& panelTitle,
                          QWidget* content, std::optional<CompleteProfileStep> backTo, Action primaryAction);
    QWidget* buildProfileStep();
    QWidget* buildCompanyStep();
    QWidget* buildEmailStep();
    QWidget* buildPhoneStep();
    QWidget* buildReferralStep();
    static QVBoxLayout* stepFieldsLayout(QWidget* content);
    static QLabel* createCaption(QVBoxLayout* layout, const QString& label);
    OrvaneTextField* createInput(QVBoxLayout* layout, const QString& objectName, const QString& label,
                                 const QString& hint, Qt::InputMethodHints keyboard = Qt::ImhNone);

    // The rebuild: every shown text and enabled state from the state.
    void refresh();
    void refreshEmailStep(bool verified);
    void refreshPhoneStep(const PhoneNumberValidationResult& validation);
    void focusStepInput();

    void seedFromAccount();
    void setIsoCode(const QString& isoCode);
    void showSnackBar(const QString& text);

    // Runs one step action unless one is running; its failures become snack bars.
    QCoro::Task<void> runStepAction(Action action);
    void startStepAction(Action action);

    QCoro::Task<void> saveProfileAndContinue();
    QCoro::Task<void> saveCompanyAndContinue();
    QCoro::Task<void> sendEmailVerification();
    void startResendEmailTimer();
    QCoro::Task<void> verifyEmailCode(QString code);
    QCoro::Task<void> savePhoneAndContinue();
    QCoro::Task<void> savePhoneNumber();
    QCoro::Task<void> finishSetup();
    QCoro::Task<void> applyReferralCodeIfNeeded();
    void exitAfterSuccess();

    bool canContinueProfile() const;
    bool canContinueCompany() const;
    bool canContinueEmail() const;
    bool isEmailVerified() const;
    bool isApplePrivateRelayUser() const;

    std::optional<CompleteProfileArgs> m_args;

    // State.
    QString m_isoCode = QStringLiteral("US");
    CompleteProfileStep m_step = CompleteProfileStep::profile;
    bool m_codeSent = false;
    bool m_busy = false;
    std::optional<QString> m_statusMessage;
    std::unique_ptr<AppTimer> m_resendTimer;
    int m_secondsLeft = 0;

    // Inputs.
    OrvaneTextField* m_fullName = nullptr;
    OrvaneTextField* m_city = nullptr;
    OrvaneTextField* m_company = nullptr;
    OrvaneTextField* m_jobTitle = nullptr;
    OrvaneTextField* m_email = nullptr;
    OneTimeCodeField* m_code = nullptr;
    OrvaneTextField* m_phone = nullptr;
    OrvaneTextField* m_referral = nullptr;

    // Frame.
    CreateProjectStepRailWidget* m_rail = nullptr;
    QStackedWidget* m_steps = nullptr;
    QWidget* m_column = nullptr;
    QPointer<OrvaneScaffoldMessenger> m_messenger;
    StepWidgets m_stepWidgets[5];
    CountryDialCodePicker* m_countryPicker = nullptr;
    CountryDialCodePicker* m_dialCodePicker = nullptr;

    // E-mail step parts.
    QLabel* m_emailCheck = nullptr;
    QLabel* m_emailStatus = nullptr;
    QWidget* m_codeSection = nullptr;
    GuardedButton* m_sendButton = nullptr;
    // Phone step parts.
    QLabel* m_phoneError = nullptr;
    QLabel* m_phoneHint = nullptr;
    QLabel* m_phoneStatus = nullptr;
};
