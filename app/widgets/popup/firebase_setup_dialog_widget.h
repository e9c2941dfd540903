#pragma once
// The Connect Firebase dialog: checks whether the Firebase command line is
// signed in, signs the user in with Google in the browser when needed, lets
// the user create a Firebase project or pick one of the account's, and runs
// the connect with a live progress view. A project that is already linked is
// reconnected without asking. It is a modal dialog for a project or for a
// sign-in only (FirebaseSetupDialogLauncherHelper), and the create screen's
// Firebase step embeds it.

#include "services/firebase/firebase_config_model.h"
#include "widgets/popup/firebase_setup_dialog_neighbours.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class OrvaneOptionChip;
class ProjectModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class FirebaseSetupDialogWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 480;
    static constexpr std::chrono::milliseconds authStateLimit{45000};
    static constexpr std::chrono::milliseconds loginToolingLimit{180000};
    static constexpr std::chrono::milliseconds finishPause{450};
    static constexpr std::chrono::milliseconds retryPause{1000};
    static inline const QString browserWaitText = QStringLiteral(
        "Finish Google sign-in in your browser. Creating the Firebase project will continue automatically.");

    enum class LinkMode { createNew, useExisting };

    struct Inputs {
        QString projectName;
        QString projectId;
        QString localFolderPath;
        bool embedded = true;
        bool hideCancelButton = true;
        bool finishAfterSignIn = false; // the sign-in-only dialog
        bool forceProjectPicker = false;
        std::function<void()> onComplete;
    };
    FirebaseSetupDialogWidget(Inputs inputs, std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours,
                              QWidget* parent = nullptr);
    ~FirebaseSetupDialogWidget() override;

    const Inputs& inputs() const { return m_inputs; }
    QString title() const;
    QString subtitle() const;
    // The action row, left to right (for the dialog frame).
    QList<QWidget*> actionButtons() const;
    // Runs Cancel when the close button is pressed (the frame asks).
    void cancel();

    // What tests and screenshots look at.
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* idField() const { return m_id; }
    QLineEdit* codeField() const { return m_code; }
    QComboBox* projectList() const { return m_projects; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* consoleButton() const { return m_console; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* progressText() const { return m_progressText; }
    QLabel* progressNote() const { return m_percent; }
    LinkMode mode() const { return m_mode; }
    void setMode(LinkMode mode);
    bool isSignedIn() const { return m_signedIn; }
    bool isConnecting() const { return m_connecting; }
    bool isWaitingForBrowser() const { return m_waitingForBrowser; }
    std::optional<FirebaseProjectSummary> selectedProject() const { return m_selected; }

Q_SIGNALS:
    // The dialog is done: true for linked (or signed in), false for Cancel.
    void finished(bool linked);
    void stateChanged();

private:
    QCoro::Task<void> refreshAuthState();
    QCoro::Task<void> continueAfterSignedIn();
    QCoro::Task<void> ensureToolingAndLoadProjects();
    QCoro::Task<void> loadProjects();
    QCoro::Task<void> connectProject(bool resumedAfterLogin = false);
    QCoro::Task<void> startInAppLogin(bool reauth = false, bool isRetry = false);
    QCoro::Task<void> handleLoginFailure(QString text, bool reauth);
    QCoro::Task<void> completeSignIn();
    // Opens the sign-in page again; a browser that did not open is said.
    QCoro::Task<void> openSignInPage(QUrl url);
    QCoro::Task<void> finishConnected();
    QCoro::Task<void> cancelFlow();
    void pressMain();
    void render();
    void setError(const std::optional<QString>& text);
    void setProgress(const QString& text, double fraction);

    Inputs m_inputs;
    std::shared_ptr<FirebaseSetupDialogNeighbours> m_n;
    QPointer<FirebaseSetupDialogWidget> m_self;

    bool m_checking = true;
    bool m_signedIn = false;
    bool m_needsReauth = false;
    bool m_preparing = false;
    bool m_sessionActive = false;
    std::optional<FirebaseSetupLogin> m_session;
    bool m_completing = false;
    bool m_loginInFlight = false;
    int m_loginFailures = 0;
    QString m_loginStatus = QStringLiteral("Opening Firebase sign-in…");
    bool m_connecting = false;
    bool m_reconnecting = false;
    bool m_waitingForBrowser = false;
    bool m_resumedAfterLogin = false;
    QString m_progress = QStringLiteral("Starting Firebase setup…");
    double m_fraction = 0;
    bool m_loading = false;
    QList<FirebaseProjectSummary> m_projectSummaries;
    std::optional<FirebaseProjectSummary> m_selected;
    LinkMode m_mode = LinkMode::createNew;
    bool m_idEdited = false;
    bool m_settingId = false;
    std::optional<QString> m_errorText;
    // Why the browser did not open the sign-in page; none when it did.
    std::optional<QString> m_browserFailure;
    bool m_closed = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_checkingView = nullptr;
    QWidget* m_signInView = nullptr;
    QWidget* m_pickerView = nullptr;
    QWidget* m_connectingView = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_header = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_reopen = nullptr;
    QPushButton* m_recheck = nullptr;
    OrvaneOptionChip* m_createChip = nullptr;
    OrvaneOptionChip* m_existingChip = nullptr;
    QWidget* m_createFields = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_id = nullptr;
    QWidget* m_existingFields = nullptr;
    QLabel* m_listState = nullptr;
    QComboBox* m_projects = nullptr;
    QLabel* m_forcedNote = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_explanation = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QLineEdit* m_waitCode = nullptr;
    QPushButton* m_waitReopen = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_console = nullptr;
    QPushButton* m_main = nullptr;
};

// The framed row the cloud-sync dialog shows while a set-up runs.
QWidget* firebaseSetupWorkingBanner(QWidget* parent = nullptr);

class FirebaseSetupDialogLauncherHelper {
public:
    // "firebase_connect:" + the trimmed project id.
    static QString connectKey(const QString& projectId);
    // Shows the dialog for the project; a second call for the same project
    // while it is open gets the same answer. False without a local folder;
    // none when closed with Escape.
    static QCoro::Task<std::optional<bool>> showForProject(QWidget* context, ProjectModel project,
                                                           bool forceProjectPicker = false);
    static QCoro::Task<std::optional<bool>> showLogin(QWidget* context);
    // Null restores the application's Firebase side (tests).
    static void setNeighboursForTesting(std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours);
    // The dialog in its frame, as the launcher opens it.
    static QWidget* buildFramed(FirebaseSetupDialogWidget::Inputs inputs,
                                std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours);
    FirebaseSetupDialogLauncherHelper() = delete;
};
