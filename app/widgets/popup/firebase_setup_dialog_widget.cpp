/*
 * Signs the user in to Firebase, lets them create or pick a project, and connects it, either
 * framed in a modal dialog or embedded in a page. The coroutines change member flags, and render()
 * derives the visible view, the texts and the buttons from them, so a changed flag shows after the
 * next render(). The usual path is refreshAuthState, a login through startInAppLogin and
 * completeSignIn if needed, continueAfterSignedIn, loadProjects, connectProject and
 * finishConnected. A step may outlive the widget, so coroutines that await keep a QPointer and
 * test it before touching members again. The launcher functions at the end frame the widget and
 * turn its finished signal into the dialog's result.
 */
#include "widgets/popup/firebase_setup_dialog_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/next_frame.h"
#include "model/project/project_model.h"
#include "services/firebase/firebase_agent_prompt_gate_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/themed_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the framed dialog's accent and the working banner, so both keep the same colour.
constexpr PaletteColor firebaseAccent = OrvanePalette::amber;

// Status and help texts run to full sentences, so they wrap instead of forcing the dialog wider.
constexpr LabelLook firebaseSetupBodyLook{.wordWrap = true};

// A flat button in the cancel style, for secondary actions that stand inside a view and not in the
// button row.
QPushButton* linkButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = dialogPushButton(text, name, ThemeHelper::orvaneDialogCancelButtonStyle(), parent);
    button->setFlat(true);
    return button;
}

QLineEdit* field(const QString& name, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    return edit;
}

// Moves the edit into a new box with its label and optional help text. The box itself is not
// stored for the sign-in codes: render() reaches it through the edit's parentWidget() to hide
// label and field together, so the edit must stay a direct child of this box.
QWidget* labelledField(const QString& label, QLineEdit* edit, const QString& help, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kitLabel(label, 12, 600, ThemeHelper::text, box, firebaseSetupBodyLook));
    edit->setParent(box);
    column->addWidget(edit);
    if (!help.isEmpty())
        column->addWidget(kitLabel(help, 11, 400, ThemeHelper::textMuted, box, firebaseSetupBodyLook));
    return box;
}

} // namespace

// Builds all four views once, stacked in one column, and render() later shows one of them at a
// time. Fields start with this widget as parent and are moved into their boxes by labelledField.
FirebaseSetupDialogWidget::FirebaseSetupDialogWidget(Inputs inputs,
                                                     std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours,
                                                     QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_n(std::move(neighbours)), m_self(this)
{
    setObjectName(QStringLiteral("firebaseSetupDialog"));
    // A forced picker is for switching the link, so it opens on the list of existing projects.
    // Otherwise creating a new project is the first offer, until loadProjects finds a linked one.
    m_mode = m_inputs.forceProjectPicker ? LinkMode::useExisting : LinkMode::createNew;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    m_checkingView = new QWidget(this);
    auto* checking = new QVBoxLayout(m_checkingView);
    checking->setContentsMargins(0, 8, 0, 8);
    auto* spinner = new QProgressBar(m_checkingView);
    // A range of 0 to 0 turns a QProgressBar into a busy indicator, as the length of the check is
    // unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(4);
    checking->addWidget(spinner);
    checking->addWidget(kitLabel(QStringLiteral("Checking Firebase sign-in…"), 13, 400, ThemeHelper::textSecondary,
                                 m_checkingView, firebaseSetupBodyLook));
    m_column->addWidget(m_checkingView);

    m_signInView = new QWidget(this);
    auto* signIn = new QVBoxLayout(m_signInView);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(8);
    m_status = kitLabel(QString(), 13, 400, ThemeHelper::text, m_signInView, firebaseSetupBodyLook);
    m_status->setObjectName(QStringLiteral("firebaseSignInStatus"));
    signIn->addWidget(m_status);
    m_code = field(QStringLiteral("firebaseSignInCode"), QStringLiteral("Paste the code from your browser"), this);
    m_code->setAccessibleName(QStringLiteral("Sign-in code"));
    signIn->addWidget(labelledField(QStringLiteral("Sign-in code"), m_code, QString(), m_signInView));
    m_reopen = linkButton(QStringLiteral("Open sign-in page again"), QStringLiteral("firebaseReopen"), m_signInView);
    signIn->addWidget(m_reopen, 0, Qt::AlignLeft);
    m_recheck = linkButton(QStringLiteral("Check sign-in status"), QStringLiteral("firebaseRecheck"), m_signInView);
    signIn->addWidget(m_recheck, 0, Qt::AlignLeft);
    m_column->addWidget(m_signInView);

    m_pickerView = new QWidget(this);
    auto* picker = new QVBoxLayout(m_pickerView);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(10);
    m_header = kitLabel(QString(), 13, 400, ThemeHelper::textSecondary, m_pickerView, firebaseSetupBodyLook);
    picker->addWidget(m_header);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    m_createChip = new OrvaneOptionChip(QStringLiteral("Create new"), m_pickerView);
    m_createChip->setObjectName(QStringLiteral("firebaseCreateNew"));
    m_createChip->setIcon(QStringLiteral("add"));
    m_existingChip = new OrvaneOptionChip(QStringLiteral("Use existing"), m_pickerView);
    m_existingChip->setObjectName(QStringLiteral("firebaseUseExisting"));
    m_existingChip->setIcon(QStringLiteral("folder"));
    chips->addWidget(m_createChip);
    chips->addWidget(m_existingChip);
    chips->addStretch(1);
    picker->addLayout(chips);
    m_createFields = new QWidget(m_pickerView);
    auto* create = new QVBoxLayout(m_createFields);
    create->setContentsMargins(0, 0, 0, 0);
    create->setSpacing(10);
    m_name = field(QStringLiteral("firebaseProjectName"), QStringLiteral("My App"), this);
    m_id = field(QStringLiteral("firebaseProjectId"), QStringLiteral("orvane-my-app-123456"), this);
    create->addWidget(labelledField(QStringLiteral("Firebase project name"), m_name,
                                    QStringLiteral("Shown in the Firebase console"), m_createFields));
    create->addWidget(labelledField(QStringLiteral("Firebase project ID"), m_id,
                                    QStringLiteral("Unique identifier — auto-generated from the name, editable"),
                                    m_createFields));
    picker->addWidget(m_createFields);
    m_existingFields = new QWidget(m_pickerView);
    auto* existing = new QVBoxLayout(m_existingFields);
    existing->setContentsMargins(0, 0, 0, 0);
    existing->setSpacing(6);
    m_listState = kitLabel(QString(), 13, 400, ThemeHelper::textSecondary, m_existingFields, firebaseSetupBodyLook);
    existing->addWidget(m_listState);
    existing->addWidget(kitLabel(QStringLiteral("Firebase project"), 12, 600, ThemeHelper::text, m_existingFields,
                                 firebaseSetupBodyLook));
    m_projects = new QComboBox(m_existingFields);
    m_projects->setObjectName(QStringLiteral("firebaseProjectList"));
    existing->addWidget(m_projects);
    m_forcedNote = kitLabel(QStringLiteral("Currently linked project is selected. Choose another to switch."), 11, 400,
                            ThemeHelper::textMuted, m_existingFields, firebaseSetupBodyLook);
    existing->addWidget(m_forcedNote);
    m_refresh = linkButton(QStringLiteral("Refresh projects"), QStringLiteral("firebaseRefresh"), m_existingFields);
    existing->addWidget(m_refresh, 0, Qt::AlignLeft);
    picker->addWidget(m_existingFields);
    m_column->addWidget(m_pickerView);

    m_connectingView = new QWidget(this);
    auto* connecting = new QVBoxLayout(m_connectingView);
    connecting->setContentsMargins(0, 0, 0, 0);
    connecting->setSpacing(8);
    m_progressText = kitLabel(QString(), 15, 600, ThemeHelper::text, m_connectingView, firebaseSetupBodyLook);
    m_progressText->setObjectName(QStringLiteral("firebaseProgressText"));
    connecting->addWidget(m_progressText);
    m_explanation = kitLabel(QString(), 13, 400, ThemeHelper::textSecondary, m_connectingView, firebaseSetupBodyLook);
    connecting->addWidget(m_explanation);
    m_bar = new QProgressBar(m_connectingView);
    m_bar->setObjectName(QStringLiteral("firebaseProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    connecting->addWidget(m_bar);
    m_percent = kitLabel(QString(), 12, 400, ThemeHelper::textMuted, m_connectingView, firebaseSetupBodyLook);
    m_percent->setObjectName(QStringLiteral("firebaseProgressNote"));
    connecting->addWidget(m_percent);
    // A paste-code sign-in during a connect takes its code here, so the
    // connect can go on.
    m_waitCode = field(QStringLiteral("firebaseWaitCode"), QStringLiteral("Paste the code from your browser"), this);
    connecting->addWidget(labelledField(QStringLiteral("Sign-in code"), m_waitCode, QString(), m_connectingView));
    m_waitReopen = linkButton(QStringLiteral("Open sign-in page again"), QStringLiteral("firebaseWaitReopen"),
                              m_connectingView);
    connecting->addWidget(m_waitReopen, 0, Qt::AlignLeft);
    m_column->addWidget(m_connectingView);

    m_error = kitLabel(QString(), 13, 400, ThemeHelper::danger, this, firebaseSetupBodyLook);
    m_error->setObjectName(QStringLiteral("firebaseError"));
    m_column->addWidget(m_error);
    m_column->addStretch(1);

    // The three buttons are children of this widget but get no place in its layout unless it is
    // embedded. A framing shell fetches them through actionButtons() and places them itself.
    m_cancel = dialogPushButton(QStringLiteral("Cancel"), QStringLiteral("firebaseCancel"),
                                ThemeHelper::orvaneDialogCancelButtonStyle(), this);
    m_console = dialogPushButton(QStringLiteral("Open Firebase"), QStringLiteral("firebaseConsole"),
                                 ThemeHelper::orvaneDialogCancelButtonStyle(), this);
    m_main = dialogPushButton(QString(), QStringLiteral("firebaseMain"), ThemeHelper::orvaneFilledButtonStyle(), this);
    if (m_inputs.embedded) {
        // Embedded, the buttons stand below the body, right-aligned.
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        for (QWidget* button : actionButtons())
            row->addWidget(button);
        m_column->addLayout(row);
    }

    // Both fields are filled before the signals below are connected, so the starting values cause
    // no render() and do not count as user edits.
    m_name->setText(m_inputs.projectName);
    m_id->setText(FirebaseProjectSetupHelper::deriveFirebaseProjectId(m_inputs.projectName, m_inputs.projectId));
    // The project ID follows the name until the user types an ID of their own. After that a change
    // of name leaves the ID alone and only render() runs, which rechecks whether Connect may be
    // pressed.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (!m_idEdited) {
            m_settingId = true;
            m_id->setText(FirebaseProjectSetupHelper::deriveFirebaseProjectId(name, m_inputs.projectId));
            m_settingId = false;
        }
        render();
    });
    // textEdited fires for typing but not for setText, so an ID derived from the name does not set
    // the flag. Nothing clears the flag again, so even an ID the user has emptied is not refilled
    // from the name.
    connect(m_id, &QLineEdit::textEdited, this, [this] { m_idEdited = true; });
    connect(m_id, &QLineEdit::textChanged, this, [this] { render(); });
    connect(m_code, &QLineEdit::textChanged, this, [this] { render(); });
    // Copies the code one way into m_code, so render() and completeSignIn() have a single field to
    // read whichever view the user typed in. The copy also triggers render() through m_code's own
    // textChanged.
    connect(m_waitCode, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_code->setText(text);
    });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { GuardedScope::start(completeSignIn()); });
    connect(m_waitCode, &QLineEdit::returnPressed, this, [this] { GuardedScope::start(completeSignIn()); });
    // Shared by the reopen buttons of the sign-in and connecting views. The address belongs to the
    // current session, so without a session a click does nothing.
    const auto reopen = [this] {
        if (m_session)
            GuardedScope::start(openSignInPage(QUrl(m_session->authUrl)));
    };
    connect(m_reopen, &QPushButton::clicked, this, reopen);
    connect(m_waitReopen, &QPushButton::clicked, this, reopen);
    connect(m_recheck, &QPushButton::clicked, this, [this] { GuardedScope::start(refreshAuthState()); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { GuardedScope::start(loadProjects()); });
    m_createChip->setOnTap([this] { setMode(LinkMode::createNew); });
    m_existingChip->setOnTap([this] { setMode(LinkMode::useExisting); });
    // activated fires for a choice by the user and not for setCurrentIndex, so render() can move
    // the list without changing m_selected. The index is checked against the summaries, since it
    // must name an entry there before it is used.
    connect(m_projects, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_projectSummaries.size())
            m_selected = m_projectSummaries[index];
        render();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_console, &QPushButton::clicked, this, [this] { m_n->openConsole(m_inputs.projectId); });
    connect(m_main, &QPushButton::clicked, this, [this] { pressMain(); });

    // The first render comes before the check starts, so the views are already sorted out and not
    // all visible at once.
    render();
    GuardedScope::start(refreshAuthState());
}

// A login still waiting for the browser must not go on after its dialog has gone. The cancel is
// started and not awaited, because a destructor cannot wait for a coroutine.
FirebaseSetupDialogWidget::~FirebaseSetupDialogWidget()
{
    m_closed = true;
    GuardedScope::start(m_n->cancelActiveLogin());
}

// Drops the error text, which belonged to the choice just left. Switching loads nothing: the
// project list is whatever loadProjects last stored.
void FirebaseSetupDialogWidget::setMode(LinkMode mode)
{
    m_mode = mode;
    m_errorText.reset();
    render();
}

// Depends on m_needsReauth, which can change while the dialog is open, so the frame asks for it
// again on each stateChanged.
QString FirebaseSetupDialogWidget::title() const
{
    return m_needsReauth ? QStringLiteral("Firebase token expired") : QStringLiteral("Connect Firebase");
}

// The cases are ranked: an expired login outranks a reconnect, and a reconnect outranks a forced
// picker. The plain link text is left for when none of them holds.
QString FirebaseSetupDialogWidget::subtitle() const
{
    const QString& name = m_inputs.projectName;
    if (m_needsReauth)
        return QStringLiteral("Sign in again to keep \"%1\" connected.").arg(name);
    if (m_reconnecting)
        return QStringLiteral("Reconnecting \"%1\" to its linked Firebase project.").arg(name);
    if (m_inputs.forceProjectPicker)
        return QStringLiteral("Choose a Firebase project for \"%1\".").arg(name);
    return QStringLiteral("Link \"%1\" to a Firebase / GCP project.").arg(name);
}

// Returns the buttons in their order from left to right, with the main action last. A hidden
// Cancel is left out altogether, so it takes no place in the row.
QList<QWidget*> FirebaseSetupDialogWidget::actionButtons() const
{
    QList<QWidget*> buttons;
    if (!m_inputs.hideCancelButton)
        buttons << m_cancel;
    buttons << m_console << m_main;
    return buttons;
}

// Only stores the text. The caller has to run render() for it to appear.
void FirebaseSetupDialogWidget::setError(const std::optional<QString>& text)
{
    m_errorText = text;
}

// Stores the message and a fraction meant to run from 0 to 1, without clamping or showing them.
// render() clamps the fraction when it draws the bar.
void FirebaseSetupDialogWidget::setProgress(const QString& text, double fraction)
{
    m_progress = text;
    m_fraction = fraction;
}

// Brings each widget in line with the flags and can be called at any time, as often as needed. The
// views are ranked so that exactly one is visible: checking first, then connecting or waiting for
// the browser, then the picker if signed in, and otherwise sign-in. A new flag that affects the
// views must keep this ranking.
void FirebaseSetupDialogWidget::render()
{
    const bool automatic = m_session && m_session->automatic;
    const bool connectingView = !m_checking && (m_connecting || m_waitingForBrowser);
    const bool pickerView = !m_checking && !connectingView && m_signedIn;
    const bool signInView = !m_checking && !connectingView && !m_signedIn;
    m_checkingView->setVisible(m_checking);
    m_connectingView->setVisible(connectingView);
    m_pickerView->setVisible(pickerView);
    m_signInView->setVisible(signInView);

    // The first match wins. Preparation messages outrank session texts, and a failure to open the
    // browser replaces the normal instructions, because the user must know to open the page by
    // hand.
    QString status;
    if (m_preparing)
        status = m_loginStatus;
    else if (m_sessionActive && m_browserFailure)
        status = *m_browserFailure;
    else if (m_sessionActive && automatic)
        status = QStringLiteral("Finish Google sign-in in your browser. Orvane will continue automatically — nothing "
                                "to paste.");
    else if (!m_sessionActive)
        status = m_needsReauth ? QStringLiteral("Your Firebase login token expired. Sign in again to continue.")
                               : QStringLiteral("You are not signed in to Firebase. Sign in with Google to create or "
                                                "link a project.");
    else
        status = QStringLiteral("We opened Firebase sign-in in your browser. Sign in with Google, then paste the code "
                                "here.");
    m_status->setText(status);
    // True for a session in which the user has to bring a code back from the browser. An automatic
    // session finishes by itself, so it gets no code field and no Continue button.
    const bool pasteSession = m_sessionActive && m_session && !automatic;
    // Hides the whole labelled box, not just the edit, so no lone label stays behind.
    m_code->parentWidget()->setVisible(pasteSession && !m_preparing);
    m_reopen->setVisible(m_sessionActive && !m_preparing);
    // Offered only after an error and with no session open. Pressing it starts refreshAuthState,
    // which resets the login state.
    m_recheck->setVisible(!m_preparing && !m_sessionActive && m_errorText.has_value());

    m_header->setText(m_inputs.forceProjectPicker
                          ? QStringLiteral("Pick a different Firebase project or create a new one.")
                          : QStringLiteral("Signed in. Create a new Firebase project or use one from this account."));
    m_createChip->setSelected(m_mode == LinkMode::createNew);
    m_existingChip->setSelected(m_mode == LinkMode::useExisting);
    m_createFields->setVisible(m_mode == LinkMode::createNew);
    m_existingFields->setVisible(m_mode == LinkMode::useExisting);
    // An empty list counts as "no projects" only once loading has ended. Until then the loading
    // text is shown instead.
    const bool empty = !m_loading && m_projectSummaries.isEmpty();
    m_listState->setVisible(m_loading || empty);
    m_listState->setText(m_loading ? QStringLiteral("Loading projects…")
                                   : QStringLiteral("No Firebase projects found on this account."));
    m_projects->setVisible(!m_loading && !empty);
    m_forcedNote->setVisible(!m_loading && !empty && m_inputs.forceProjectPicker);
    m_refresh->setVisible(!m_loading);
    m_refresh->setText(empty ? QStringLiteral("Refresh list") : QStringLiteral("Refresh projects"));
    // render() runs on each keystroke, so the combo box is refilled only when its row count
    // differs or its current row is not the selected project. The index is tested first because it
    // is -1 when no row is chosen. The blocker keeps the refill from sending index changes to
    // listeners.
    if (m_projects->count() != m_projectSummaries.size()
        || (m_selected && m_projects->currentIndex() >= 0
            && m_projects->currentIndex() < m_projectSummaries.size()
            && m_projectSummaries[m_projects->currentIndex()].projectId != m_selected->projectId)) {
        const QSignalBlocker block(m_projects);
        m_projects->clear();
        for (const FirebaseProjectSummary& project : m_projectSummaries)
            m_projects->addItem(project.text());
    }
    // Puts the selection back after a refill. With two projects and the second one selected, the
    // distance from begin() is 1, so row 1 is chosen. A selection that is not in the list, such as
    // a linked project set before any list was loaded, gives -1 and shows no row.
    if (m_selected) {
        const auto at = std::find(m_projectSummaries.begin(), m_projectSummaries.end(), *m_selected);
        const QSignalBlocker block(m_projects);
        m_projects->setCurrentIndex(at == m_projectSummaries.end() ? -1 : int(at - m_projectSummaries.begin()));
    }

    m_progressText->setText(m_progress);
    QString explanation;
    if (m_waitingForBrowser && m_browserFailure)
        explanation = *m_browserFailure;
    else if (m_waitingForBrowser)
        explanation = QStringLiteral("Sign in with Google in the browser tab. Orvane will continue creating the project "
                                     "automatically — nothing to paste.");
    else if (m_mode == LinkMode::createNew)
        explanation = QStringLiteral("Provisioning Firebase, configuring FlutterFire, and seeding Remote Config.");
    else if (m_reconnecting)
        explanation = QStringLiteral("Keeping your linked project. Storage, Auth, and other services stay as they are.");
    else
        explanation = QStringLiteral("Configuring FlutterFire and seeding Remote Config.");
    m_explanation->setText(explanation);
    // The wait for the browser has no measurable length, so the bar turns busy with range 0 to 0.
    // The other branch must set the range back before it sets a value.
    if (m_waitingForBrowser) {
        m_bar->setRange(0, 0);
        m_percent->setText(QStringLiteral("Waiting for browser…"));
    } else {
        m_bar->setRange(0, 1000);
        // Works in thousandths, so that small steps still move the bar. A fraction of 0.05 gives
        // the value 50 and the text "5%", and a fraction of 1.2 is held at 1000 and "100%".
        m_bar->setValue(int(std::lround(std::clamp(m_fraction, 0.0, 1.0) * 1000)));
        m_percent->setText(QString::number(std::clamp(int(std::lround(m_fraction * 100)), 0, 100))
                           + QLatin1Char('%'));
    }
    m_waitCode->parentWidget()->setVisible(m_waitingForBrowser && pasteSession);
    m_waitReopen->setVisible(m_waitingForBrowser && m_session.has_value());

    // The error stays hidden while checking or connecting, though its text is kept. Code that
    // reports a failure must therefore also clear the flags that hold those views open.
    m_error->setVisible(m_errorText.has_value() && (signInView || pickerView));
    m_error->setText(m_errorText.value_or(QString()));

    m_cancel->setVisible(!m_inputs.hideCancelButton);
    m_cancel->setEnabled(!m_connecting);
    m_console->setVisible(m_signedIn && !m_connecting && !m_waitingForBrowser);
    const bool codeTyped = !m_code->text().trimmed().isEmpty();
    bool visible = true;
    bool enabled = true;
    QString label;
    // Picks what the main button says and whether it can be pressed. pressMain() decides what a
    // press does from the same flags, so the two have to change together.
    if (m_connecting || m_waitingForBrowser) {
        if (m_waitingForBrowser && pasteSession) {
            // A connect that waits for a pasted code needs the button itself, so it becomes
            // Continue and opens up once a code is typed. It closes again while the code is being
            // checked, so the code is not sent twice by clicking.
            label = m_completing ? QStringLiteral("Signing in…") : QStringLiteral("Continue");
            enabled = codeTyped && !m_completing;
        } else {
            label = QStringLiteral("Connecting…");
            enabled = false;
        }
    } else if (!m_signedIn && pasteSession) {
        label = m_completing ? QStringLiteral("Signing in…") : QStringLiteral("Continue");
        enabled = codeTyped && !m_completing;
    } else if (!m_signedIn && !m_checking) {
        if (m_preparing || m_completing) {
            label = QStringLiteral("Preparing…");
            enabled = false;
        } else {
            label = m_needsReauth ? QStringLiteral("Sign in again") : QStringLiteral("Sign in");
        }
    } else if (m_signedIn) {
        label = QStringLiteral("Connect");
        // A new project needs both a name and an ID that are more than blanks. An existing one
        // needs a selection. connectProject tests the same things again.
        const bool ready = m_mode == LinkMode::createNew
                               ? !m_name->text().trimmed().isEmpty() && !m_id->text().trimmed().isEmpty()
                               : m_selected.has_value();
        enabled = !m_connecting && !m_preparing && !m_completing && !m_waitingForBrowser && ready;
    } else {
        // Reached only while the check is running, nobody is signed in and no paste session is
        // open, so there is nothing to press yet.
        visible = false;
    }
    m_main->setVisible(visible);
    m_main->setText(label);
    m_main->setEnabled(enabled);
    // Lets the frame update its title and close button, which lie outside this widget.
    Q_EMIT stateChanged();
}

// One button serves three actions, chosen from the state at the time of the press: hand in a
// pasted code, start a login, or connect the project.
void FirebaseSetupDialogWidget::pressMain()
{
    const bool pasteSession = m_sessionActive && m_session && !m_session->automatic;
    // During a connect a press is ignored, except when the connect is itself waiting for a pasted
    // code.
    if ((m_connecting || m_waitingForBrowser) && !(m_waitingForBrowser && pasteSession))
        return;
    // Comes before the sign-in test, because with a paste session open the user is still signed
    // out and a press must hand in the code and not start another login.
    if (pasteSession && (!m_signedIn || m_waitingForBrowser)) {
        GuardedScope::start(completeSignIn());
        return;
    }
    if (!m_signedIn) {
        if (!m_checking)
            GuardedScope::start(startInAppLogin(m_needsReauth));
        return;
    }
    GuardedScope::start(connectProject());
}

// Starts the flow over: drops the session, ends any login behind it and finds out whether the user
// is signed in. A signed-in user goes on to continueAfterSignedIn, or straight to the end for a
// login-only dialog. A signed-out user is shown the sign-in view, and in some setups the login
// begins without a press.
QCoro::Task<void> FirebaseSetupDialogWidget::refreshAuthState()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    m_checking = true;
    m_errorText.reset();
    m_sessionActive = false;
    m_needsReauth = false;
    // Must be cleared here, as startInAppLogin returns at once while it is set and the calls
    // further down would do nothing.
    m_loginInFlight = false;
    m_session.reset();
    render();
    try {
        auto cancelActiveLoginTask = m_n->cancelActiveLogin();
        co_await cancelActiveLoginTask;
        if (!self)
            co_return;
        auto hasStoredFirebaseCredentialsTask = m_n->hasStoredFirebaseCredentials();
        const bool stored = co_await hasStoredFirebaseCredentialsTask;
        if (!self)
            co_return;
        // With no stored credentials there is nothing to validate, so the slower question to
        // authState is skipped.
        if (!stored) {
            m_signedIn = false;
            m_needsReauth = false;
            m_checking = false;
            render();
            // An embedded page goes straight into the login, while a framed dialog waits for the
            // user to press Sign in.
            if (m_inputs.embedded) {
                auto startInAppLoginTask = startInAppLogin();
                co_await startInAppLoginTask;
            }
            co_return;
        }
        // A check that takes too long tells nothing: the user is asked to
        // sign in rather than taken for signed in.
        std::optional<FirebaseCliAuthState> state;
        // The answer lives as long as the question, which may outlast this wait.
        auto asking = [](std::shared_ptr<FirebaseSetupDialogNeighbours> n,
                         std::shared_ptr<std::optional<FirebaseCliAuthState>> out) -> QCoro::Task<void> {
            // The parameters are held by value in this coroutine's own frame. Captures would
            // belong to the lambda object, which can be gone while the coroutine is still running.
            auto authStateTask = n->authState();
            *out = co_await authStateTask;
        };
        auto answer = std::make_shared<std::optional<FirebaseCliAuthState>>();
        try {
            auto awaitWithTimeoutTask = awaitWithTimeout(asking(m_n, answer), authStateLimit);
            co_await awaitWithTimeoutTask;
            // Copied only when the wait ended in time. After a timeout state stays empty, and a
            // late answer goes into the shared object, where nobody reads it any more.
            state = *answer;
        } catch (const TimeoutException&) {
        }
        if (!self)
            co_return;
        // An empty optional equals neither value, so after a timeout both flags become false and
        // the ordinary sign-in text is shown, not the one about an expired token.
        m_signedIn = state == FirebaseCliAuthState::authenticated;
        m_needsReauth = state == FirebaseCliAuthState::needsReauth;
        m_checking = false;
        render();
        if (m_signedIn) {
            // A login-only dialog has no project to connect, so it stores the login and finishes
            // without showing the picker.
            if (m_inputs.finishAfterSignIn) {
                auto persistLoginToVaultTask = m_n->persistLoginToVault(m_inputs.projectId, m_inputs.localFolderPath);
                co_await persistLoginToVaultTask;
                if (self) {
                    auto finishConnectedTask = finishConnected();
                    co_await finishConnectedTask;
                }
                co_return;
            }
            auto continueAfterSignedInTask = continueAfterSignedIn();
            co_await continueAfterSignedInTask;
        } else if (m_inputs.embedded || m_inputs.finishAfterSignIn) {
            auto startInAppLoginTask = startInAppLogin(m_needsReauth);
            co_await startInAppLoginTask;
        }
    } catch (const std::exception&) {
        if (!self)
            co_return;
        // The flag has to fall before render(), since the checking view would otherwise stay up
        // and the error would stay hidden.
        m_checking = false;
        m_errorText = QStringLiteral("Could not check Firebase sign-in status. Tap “Try again”.");
        render();
    }
}

// Chooses between the picker and a direct reconnect. A project that is already linked and needs no
// more than a reconnect is connected without any press, unless the caller forces the picker.
QCoro::Task<void> FirebaseSetupDialogWidget::continueAfterSignedIn()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    // Not waited for here: the lookup of the linked project goes on straight away.
    m_n->startGcloudSetup();
    auto resolveLinkedFirebaseProjectTask = m_n->resolveLinkedFirebaseProject(m_inputs.localFolderPath, m_inputs.projectId);
    const std::optional<FirebaseLinkedProjectInfo> linked =
        co_await resolveLinkedFirebaseProjectTask;
    if (!self)
        co_return;
    if (!linked || m_inputs.forceProjectPicker) {
        auto ensureToolingAndLoadProjectsTask = ensureToolingAndLoadProjects();
        co_await ensureToolingAndLoadProjectsTask;
        co_return;
    }
    // The first argument says whether a project is to be created, as in connectProject. A linked
    // project already exists, so it is false.
    auto willReconnectOnlyTask = m_n->willReconnectOnly(false, linked->projectId, m_inputs.projectId);
    const bool reconnect = co_await willReconnectOnlyTask;
    if (!self)
        co_return;
    if (!reconnect) {
        auto ensureToolingAndLoadProjectsTask = ensureToolingAndLoadProjects();
        co_await ensureToolingAndLoadProjectsTask;
        co_return;
    }
    m_mode = LinkMode::useExisting;
    // Built from the link and not from the project list, which has not been fetched on this path.
    // If the link carries no display name, the project's own name stands in.
    m_selected = FirebaseProjectSummary{linked->projectId, linked->displayName.value_or(m_inputs.projectName)};
    m_connecting = true;
    m_reconnecting = true;
    m_errorText.reset();
    setProgress(QStringLiteral("Refreshing Firebase connection…"), 0.05);
    render();
    // Gives the connecting view a frame to appear before connectProject starts its work.
    auto afterTask = NextFrame::after(this);
    co_await afterTask;
    if (self) {
        auto connectProjectTask = connectProject();
        co_await connectProjectTask;
    }
}

// Loads the projects at once when the tools are ready. Otherwise it prepares them first and goes
// on to the list only if that worked.
QCoro::Task<void> FirebaseSetupDialogWidget::ensureToolingAndLoadProjects()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    auto isToolingReadyTask = m_n->isToolingReady();
    if (co_await isToolingReadyTask) {
        if (self) {
            auto loadProjectsTask = loadProjects();
            co_await loadProjectsTask;
        }
        co_return;
    }
    if (!self)
        co_return;
    // Set before the preparation, so the list area already shows its loading text. On success
    // loadProjects takes the flag over, and on failure it is cleared below, as the refresh button
    // stays hidden while it is set.
    m_loading = true;
    m_errorText.reset();
    render();
    bool ready = false;
    try {
        // An exception leaves ready false, so a throw and a plain "no" end in the same message.
        auto ensureFirebaseCliAvailableTask = m_n->ensureFirebaseCliAvailable();
        ready = co_await ensureFirebaseCliAvailableTask;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (ready) {
        auto loadProjectsTask = loadProjects();
        co_await loadProjectsTask;
        co_return;
    }
    m_loading = false;
    m_errorText = QStringLiteral("Could not prepare Firebase tools. Check your internet connection and tap “Try again”.");
    render();
}

// Fetches the project list and the current link before it stores either, so list, selection and
// mode change together in one render().
QCoro::Task<void> FirebaseSetupDialogWidget::loadProjects()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    m_loading = true;
    m_errorText.reset();
    render();
    auto listProjectsTask = m_n->listProjects();
    const QList<FirebaseProjectSummary> projects = co_await listProjectsTask;
    if (!self)
        co_return;
    auto resolveLinkedFirebaseProjectTask = m_n->resolveLinkedFirebaseProject(m_inputs.localFolderPath, m_inputs.projectId);
    const std::optional<FirebaseLinkedProjectInfo> linked =
        co_await resolveLinkedFirebaseProjectTask;
    if (!self)
        co_return;
    m_projectSummaries = projects;
    m_loading = false;
    // Finds a project by ID and falls back to the first one. With projects a and b, the ID b gives
    // b and an unknown ID gives a. The list must not be empty, because first() needs an element;
    // the branch for an empty list comes before the uses.
    const auto withId = [&](const QString& id) -> std::optional<FirebaseProjectSummary> {
        for (const FirebaseProjectSummary& p : projects)
            if (p.projectId == id)
                return p;
        return projects.first();
    };
    if (projects.isEmpty()) {
        m_selected.reset();
    } else if (m_selected) {
        m_selected = withId(m_selected->projectId);
    } else if (!linked) {
        m_selected = projects.first();
    } else {
        // With nothing selected yet, an existing link decides: the dialog moves to the existing
        // projects and preselects the linked one, so Connect does not create a second project by
        // default.
        m_mode = LinkMode::useExisting;
        m_selected = withId(linked->projectId);
    }
    render();
}

// Connects the chosen or newly named project. If the login turns out to be needed again, it keeps
// the connecting view, sends the user through the browser once, and is then called again with
// resumedAfterLogin set to start the connect afresh.
QCoro::Task<void> FirebaseSetupDialogWidget::connectProject(bool resumedAfterLogin)
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    // A fresh attempt is allowed one login round of its own. A resumed call keeps the flag its
    // caller has set, so a second demand for a login is shown as an error instead of going round
    // in a loop.
    if (!resumedAfterLogin)
        m_resumedAfterLogin = false;
    const bool createNew = m_mode == LinkMode::createNew;
    // ID and name are read before the first await, so edits made while the connect runs do not
    // change its target. With no selection the ID is empty and the check below stops the run.
    const QString id = createNew ? m_id->text().trimmed() : (m_selected ? m_selected->projectId : QString());
    const QString name = createNew ? m_name->text().trimmed()
                                   : (m_selected ? m_selected->displayName : m_inputs.projectName);
    if (createNew && name.isEmpty()) {
        m_errorText = QStringLiteral("Enter a Firebase project name.");
        // A caller may already have set the flag, as continueAfterSignedIn does. Left set, it
        // would keep the connecting view up and hide this message.
        m_connecting = false;
        render();
        co_return;
    }
    if (id.isEmpty()) {
        m_errorText = createNew ? QStringLiteral("Enter a Firebase project ID.")
                                : QStringLiteral("Choose a Firebase project from the list.");
        m_connecting = false;
        render();
        co_return;
    }
    // The answer picks the progress texts and also decides, after a failure, whether the project
    // list is fetched.
    auto willReconnectOnlyTask = m_n->willReconnectOnly(createNew, id, m_inputs.projectId);
    const bool reconnect = co_await willReconnectOnlyTask;
    if (!self)
        co_return;
    m_connecting = true;
    m_reconnecting = reconnect;
    m_errorText.reset();
    setProgress(createNew ? QStringLiteral("Creating Firebase project…")
                          : (reconnect ? QStringLiteral("Refreshing Firebase connection…")
                                       : QStringLiteral("Linking Firebase…")),
                0.05);
    render();
    auto afterTask = NextFrame::after(this);
    co_await afterTask;
    if (!self)
        co_return;
    QString packageName = m_n->readPackageName(m_inputs.projectName, m_inputs.localFolderPath);
    // The connect step is always given a package name, so an empty one is replaced by this
    // placeholder.
    if (packageName.isEmpty())
        packageName = QStringLiteral("my_app");
    bool failedShown = false;
    // C++ does not allow co_await inside a catch handler, so the handlers only record what is to
    // follow and the awaiting is done after them.
    bool signInAgain = false;
    try {
        auto connecting = m_n->connectProject(
            createNew, name, id, m_inputs.projectId,
            [self](const QString& message, double fraction) {
                // Progress may still arrive after the dialog has been closed, so the callback
                // holds the guarded pointer and not this.
                if (!self)
                    return;
                self->setProgress(message, fraction);
                self->render();
            },
            packageName, m_inputs.localFolderPath);
        co_await connecting;
        if (!self)
            co_return;
        // Leaves the last progress message on screen for a moment. m_connecting stays set
        // meanwhile, so Cancel and the close button remain disabled until the dialog finishes.
        auto pause = AppClock::instance().delay(finishPause);
        co_await pause;
        if (self) {
            auto finishConnectedTask = finishConnected();
            co_await finishConnectedTask;
        }
        co_return;
    } catch (const FirebaseProjectSetupException& error) {
        if (!self)
            co_return;
        if (FirebaseCliHelper::isLoginRequiredError(error.message()) && !m_resumedAfterLogin) {
            // startInAppLogin returns at once if the user counts as signed in or a login is in
            // flight, so both flags must be cleared before it is called.
            m_signedIn = false;
            m_loginInFlight = false;
            m_errorText.reset();
            // Marks the connect as waiting, which keeps its view up and tells completeSignIn to
            // resume it instead of opening the picker. The fraction is passed on unchanged, so the
            // progress made so far is not lost.
            m_waitingForBrowser = true;
            m_connecting = true;
            setProgress(browserWaitText, m_fraction);
            render();
            signInAgain = true;
        } else {
            // The one login round is used up. Marking the user as signed out brings back the
            // sign-in view, where this error can be read and a new login started.
            if (FirebaseCliHelper::isLoginRequiredError(error.message())) {
                m_signedIn = false;
                m_loginInFlight = false;
            }
            m_errorText = error.message();
            failedShown = true;
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_errorText = ErrorText::of(error);
        failedShown = true;
    }
    if (signInAgain) {
        auto startInAppLoginTask = startInAppLogin(true);
        co_await startInAppLoginTask;
        co_return;
    }
    // Only a failure gets this far, as success and a renewed login have returned above. Both flags
    // must fall, or the connecting view would stay up.
    m_connecting = false;
    m_waitingForBrowser = false;
    render();
    // A reconnect can start right after sign-in, before any project list was fetched. The list is
    // loaded now so that the user can choose another project.
    if (failedShown && reconnect) {
        auto ensureToolingAndLoadProjectsTask = ensureToolingAndLoadProjects();
        co_await ensureToolingAndLoadProjectsTask;
    }
}

// Prepares the tools, begins a login, opens the browser and stores the session. An automatic
// session runs on into completeSignIn, while a paste session stops here until the user hands in
// the code.
QCoro::Task<void> FirebaseSetupDialogWidget::startInAppLogin(bool reauth, bool isRetry)
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    // A second call while a login is running does nothing. Whoever wants a new attempt has to
    // clear m_loginInFlight first, as the failure paths and refreshAuthState do.
    if (m_loginInFlight || m_signedIn)
        co_return;
    m_loginInFlight = true;
    // A retry keeps the count, since handleLoginFailure uses it to give up after the second
    // failure in a row.
    if (!isRetry)
        m_loginFailures = 0;
    m_preparing = true;
    m_loginStatus = QStringLiteral("Preparing Firebase tools…");
    m_errorText.reset();
    m_sessionActive = false;
    render();
    const auto status = [self](const QString& text) {
        if (!self)
            return;
        self->m_loginStatus = text;
        // When a connect is waiting, the sign-in view is hidden, so the same message also goes to
        // the progress text of the connecting view.
        if (self->m_waitingForBrowser)
            self->m_progress = text;
        self->render();
    };
    bool prepared = false;
    try {
        // Shared with the coroutine below, which may still be running and writing its answer after
        // the time limit has passed. A timeout, an exception and a plain "no" all leave prepared
        // false.
        auto result = std::make_shared<bool>(false);
        auto preparing = [](std::shared_ptr<FirebaseSetupDialogNeighbours> n, std::function<void(QString)> onStatus,
                            std::shared_ptr<bool> out) -> QCoro::Task<void> {
            auto prepareLoginToolingTask = n->prepareLoginTooling(std::move(onStatus));
            *out = co_await prepareLoginToolingTask;
        };
        auto awaitWithTimeoutTask = awaitWithTimeout(preparing(m_n, status, result), loginToolingLimit);
        co_await awaitWithTimeoutTask;
        prepared = *result;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!prepared) {
        m_preparing = false;
        m_loginInFlight = false;
        // The login may have been started from within a connect. Ending that connect too brings
        // back the sign-in view, where the error is visible.
        m_connecting = false;
        m_waitingForBrowser = false;
        m_errorText = QStringLiteral("Could not reach Firebase. Check your internet connection and tap “Try again”.");
        render();
        co_return;
    }
    status(reauth ? QStringLiteral("Refreshing Firebase sign-in…") : QStringLiteral("Opening Firebase sign-in…"));
    std::optional<QString> failure;
    try {
        auto beginLoginTask = m_n->beginLogin(reauth);
        const FirebaseSetupLogin login = co_await beginLoginTask;
        if (!self)
            co_return;
        const QUrl url(login.authUrl);
        m_browserFailure.reset();
        // A bare word such as "login" is a valid relative QUrl, so the scheme is tested as well.
        // If the address cannot be opened the session still begins, only without a browser window.
        if (url.isValid() && !url.scheme().isEmpty()) {
            auto opening = m_n->openUrl(url);
            // A returned text is kept and shown in place of the usual instructions. It does not
            // end the login, because the user can open the page again with the button.
            m_browserFailure = co_await opening;
            if (!self)
                co_return;
        }
        m_session = login;
        m_sessionActive = true;
        m_preparing = false;
        m_loginFailures = 0;
        if (m_waitingForBrowser)
            m_progress = browserWaitText;
        render();
        // m_loginInFlight stays set on both paths until completeSignIn ends the session, so no
        // second login can begin beside this one.
        if (login.automatic) {
            auto completeSignInTask = completeSignIn();
            co_await completeSignInTask;
        }
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    if (!self)
        co_return;
    // Not a real failure: the user is already signed in. The match needs the raw message, so
    // friendlyCliError is applied only further down.
    if (failure->contains(QStringLiteral("Already logged in")) || failure->contains(QStringLiteral("Already signed in"))) {
        m_preparing = false;
        m_loginInFlight = false;
        if (m_waitingForBrowser) {
            m_waitingForBrowser = false;
            // Set before the connect is resumed, so that another demand for a login is reported
            // and not answered with one more round.
            m_resumedAfterLogin = true;
            m_signedIn = true;
            auto connectProjectTask = connectProject(true);
            co_await connectProjectTask;
        } else {
            auto refreshAuthStateTask = refreshAuthState();
            co_await refreshAuthStateTask;
        }
        co_return;
    }
    auto handleLoginFailureTask = handleLoginFailure(FirebaseCliHelper::friendlyCliError(*failure), reauth);
    co_await handleLoginFailureTask;
}

// Opens the page of the running session again and changes nothing but the browser message. The
// address is taken by value, because the coroutine can outlive the caller's temporary.
QCoro::Task<void> FirebaseSetupDialogWidget::openSignInPage(QUrl url)
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    auto opening = m_n->openUrl(std::move(url));
    const std::optional<QString> failure = co_await opening;
    if (!self)
        co_return;
    m_browserFailure = failure;
    render();
}

// Retries a failed login once and then reports it. The first failure makes the count 1 and leads
// to a retry after a pause; the retry does not reset the count, so a second failure makes it 2 and
// the text is shown.
QCoro::Task<void> FirebaseSetupDialogWidget::handleLoginFailure(QString text, bool reauth)
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    ++m_loginFailures;
    if (m_loginFailures >= 2) {
        m_preparing = false;
        m_loginInFlight = false;
        m_connecting = false;
        m_waitingForBrowser = false;
        m_errorText = text;
        render();
        co_return;
    }
    // The retry would return at once with the in-flight flag set, so it is cleared. m_preparing
    // stays true so that the button remains disabled during the pause.
    m_loginInFlight = false;
    m_preparing = true;
    m_errorText.reset();
    render();
    auto pause = AppClock::instance().delay(retryPause);
    co_await pause;
    if (self) {
        auto startInAppLoginTask = startInAppLogin(reauth, true);
        co_await startInAppLoginTask;
    }
}

// Finishes the open session with the pasted code, or waits for an automatic one to complete. What
// follows depends on how the login began: a login-only dialog ends, a waiting connect resumes, and
// otherwise the flow goes on to the projects.
QCoro::Task<void> FirebaseSetupDialogWidget::completeSignIn()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    if (!m_session)
        co_return;
    // Read now, because the session is reset before the failure text below needs the answer.
    const bool automatic = m_session->automatic;
    if (!automatic) {
        // Only a pasted code shows "Signing in…". An automatic session may wait long for the user,
        // and the browser instructions should stay up meanwhile.
        m_completing = true;
        m_errorText.reset();
        render();
    }
    bool ok = false;
    try {
        // An automatic session has no code, so it passes an empty string. An exception leaves ok
        // false and is treated like a refused code.
        auto completeLoginTask = m_n->completeLogin(automatic ? QString() : m_code->text().trimmed());
        ok = co_await completeLoginTask;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    m_completing = false;
    // The session is used up whether the login worked or not, so another attempt has to begin with
    // a new one.
    m_sessionActive = false;
    m_session.reset();
    if (ok) {
        m_signedIn = true;
        m_needsReauth = false;
        m_checking = false;
        m_loginInFlight = false;
        m_code->clear();
        // Cleared as well, because text is copied from this field to m_code but not back.
        m_waitCode->clear();
        render();
        auto persistLoginToVaultTask = m_n->persistLoginToVault(m_inputs.projectId, m_inputs.localFolderPath);
        co_await persistLoginToVaultTask;
        if (!self)
            co_return;
        // The login-only case comes first, as it has no project to connect. A waiting connect is
        // next, since its target has already been chosen.
        if (m_inputs.finishAfterSignIn) {
            auto finishConnectedTask = finishConnected();
            co_await finishConnectedTask;
        } else if (m_waitingForBrowser) {
            m_waitingForBrowser = false;
            m_resumedAfterLogin = true;
            auto connectProjectTask = connectProject(true);
            co_await connectProjectTask;
        } else {
            auto continueAfterSignedInTask = continueAfterSignedIn();
            co_await continueAfterSignedInTask;
        }
        co_return;
    }
    m_errorText = automatic ? QStringLiteral("Sign-in didn’t finish in the browser. Tap Sign in to try again.")
                            : QStringLiteral("That code didn’t work. Opening a fresh sign-in page…");
    // This also gives up a connect that was waiting. After the next successful login the flow goes
    // through continueAfterSignedIn and does not resume the old connect.
    m_loginInFlight = false;
    m_connecting = false;
    m_waitingForBrowser = false;
    render();
    if (!automatic) {
        // startInAppLogin clears the error text when it begins, so the message about the wrong
        // code is saved and put back beside the new session. An error set by the new login is
        // newer and is left in place.
        const std::optional<QString> shown = m_errorText;
        auto startInAppLoginTask = startInAppLogin(m_needsReauth);
        co_await startInAppLoginTask;
        if (self && !m_errorText)
            m_errorText = shown;
        if (self)
            render();
    }
}

// Reports success in one of two ways: an embedded widget calls the page's callback, if there is
// one, and a framed one emits finished, on which the frame closes the dialog with true.
QCoro::Task<void> FirebaseSetupDialogWidget::finishConnected()
{
    if (m_inputs.embedded) {
        if (m_inputs.onComplete)
            m_inputs.onComplete();
        co_return;
    }
    Q_EMIT finished(true);
}

// Tests the flag itself, because the frame's close handler calls this directly and does not go
// through the disabled Cancel button.
void FirebaseSetupDialogWidget::cancel()
{
    if (m_connecting)
        return;
    GuardedScope::start(cancelFlow());
}

// Ends the login before the dialog reports back. An embedded widget emits nothing, so there Cancel
// only stops the login and the page stays.
QCoro::Task<void> FirebaseSetupDialogWidget::cancelFlow()
{
    const QPointer<FirebaseSetupDialogWidget> self(this);
    auto cancelActiveLoginTask = m_n->cancelActiveLogin();
    co_await cancelActiveLoginTask;
    if (self && !m_inputs.embedded)
        Q_EMIT finished(false);
}

QWidget* firebaseSetupWorkingBanner(QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("firebaseSetupWorkingBanner"));
    // A plain QWidget does not draw the border from its style sheet on its own; this attribute has
    // the style paint it.
    banner->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object, so the label inside the banner does not get a border
    // too.
    banner->setStyleSheet(QStringLiteral("#firebaseSetupWorkingBanner { border: 1px solid %1; border-radius: 8px; }")
                              .arg(firebaseAccent.css()));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(themedLabel(QStringLiteral("Finishing Firebase setup…"), {13, 600, firebaseAccent}, banner), 1);
    return banner;
}

QString FirebaseSetupDialogLauncherHelper::connectKey(const QString& projectId)
{
    return FirebaseAgentPromptGateHelper::connectKey(projectId);
}

// Puts the widget and its buttons into a dialog shell and ties the two together by signals. Title
// and subtitle are read after the constructor has run, so the first texts already match the
// starting state.
QWidget* FirebaseSetupDialogLauncherHelper::buildFramed(FirebaseSetupDialogWidget::Inputs inputs,
                                                        std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours)
{
    auto* body = new FirebaseSetupDialogWidget(std::move(inputs), std::move(neighbours));
    OrvaneDialogShellConfig config;
    config.title = body->title();
    config.subtitle = body->subtitle();
    config.icon = QStringLiteral("local_fire_department");
    config.accentColor = firebaseAccent;
    config.width = FirebaseSetupDialogWidget::dialogWidth;
    // Closing by the shell's button takes the same way as Cancel: the login is ended first, and a
    // running connect is not interrupted.
    config.onClose = [body] { body->cancel(); };
    auto* shell = new OrvaneDialogShell(config, body, body->actionButtons());
    // Follows each render() of the body. The title can change when a login turns out to have
    // expired, and the close button is disabled for as long as a project is connecting.
    QObject::connect(body, &FirebaseSetupDialogWidget::stateChanged, shell, [shell, body] {
        if (shell->titleLabel())
            shell->titleLabel()->setText(body->title());
        if (shell->closeButton())
            reinterpret_cast<QWidget*>(shell->closeButton())->setEnabled(!body->isConnecting());
    });
    QObject::connect(body, &FirebaseSetupDialogWidget::finished, shell, [body](bool linked) {
        // The route is looked up when the dialog finishes, by which time the body has its place in
        // it. If there is no route, nothing is closed.
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(body))
            route->pop(QVariant(linked));
    });
    return shell;
}

namespace {

// Holds the one replaceable set of neighbours and returns it by reference, so the setter and
// showDialog work on the same object. It starts out null, which means the application's own set is
// used.
std::shared_ptr<FirebaseSetupDialogNeighbours>& neighboursForTesting()
{
    static std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours;
    return neighbours;
}

// Shows the framed dialog and gives back true when linked or signed in, false when cancelled, and
// nothing when it closed without such an answer.
QCoro::Task<std::optional<bool>> showDialog(QWidget* context, FirebaseSetupDialogWidget::Inputs inputs)
{
    AppDialogOptions options;
    // A stray click beside the dialog must not break off a login or a connect, so the user leaves
    // through the buttons.
    options.barrierDismissible = false;
    const std::shared_ptr<FirebaseSetupDialogNeighbours> neighbours =
        neighboursForTesting() ? neighboursForTesting() : applicationFirebaseSetupDialogNeighbours();
    auto showing = showOrvaneDialog(
        context,
        [inputs, neighbours](OrvaneModalRoute&) -> QWidget* {
            return FirebaseSetupDialogLauncherHelper::buildFramed(inputs, neighbours);
        },
        options);
    const QVariant result = co_await showing;
    // toBool() would turn a missing result into false, which means cancelled. The type test keeps
    // the two apart.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace

// Opens the dialog for one project. It needs a folder on disk, so a project without one gives
// false and no dialog. The showing goes through joinOrStart under the project's key.
QCoro::Task<std::optional<bool>> FirebaseSetupDialogLauncherHelper::showForProject(QWidget* context,
                                                                                   ProjectModel project,
                                                                                   bool forceProjectPicker)
{
    // Trimmed, so a path made up of blanks counts as no folder.
    const QString folder = project.localDiskPath.value_or(QString()).trimmed();
    if (folder.isEmpty())
        co_return false;
    FirebaseSetupDialogWidget::Inputs inputs;
    inputs.projectName = project.name;
    inputs.projectId = project.uid;
    // Uses the supported project root found for the folder, or the folder itself if none is found.
    inputs.localFolderPath = ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder);
    inputs.embedded = false;
    inputs.hideCancelButton = false;
    inputs.forceProjectPicker = forceProjectPicker;
    // The window may be gone by the time the function below runs, so it is held by a guarded
    // pointer. In that case no dialog is opened and the result is empty.
    QPointer<QWidget> over(context);
    auto showing = FirebaseAgentPromptGateHelper::joinOrStart<std::optional<bool>>(
        connectKey(project.uid), [over, inputs]() -> QCoro::Task<std::optional<bool>> {
            if (!over)
                co_return std::nullopt;
            auto showDialogTask = showDialog(over, inputs);
            co_return co_await showDialogTask;
        });
    co_return co_await showing;
}

// Shows the same dialog for signing in alone. Project ID and folder keep their defaults, and
// finishAfterSignIn ends the dialog after the login, or right after the check if the user is
// already signed in.
QCoro::Task<std::optional<bool>> FirebaseSetupDialogLauncherHelper::showLogin(QWidget* context)
{
    FirebaseSetupDialogWidget::Inputs inputs;
    inputs.projectName = QStringLiteral("Orvane");
    inputs.embedded = false;
    inputs.hideCancelButton = false;
    inputs.finishAfterSignIn = true;
    auto showDialogTask = showDialog(context, inputs);
    co_return co_await showDialogTask;
}

// Affects dialogs opened afterwards; an open one holds its own shared pointer. Passing null brings
// back the application's neighbours.
void FirebaseSetupDialogLauncherHelper::setNeighboursForTesting(std::shared_ptr<FirebaseSetupDialogNeighbours> value)
{
    neighboursForTesting() = std::move(value);
}
