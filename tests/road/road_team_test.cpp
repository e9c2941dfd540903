// The team's road as a user walks it through the program's real window, one
// scripted run per theme: a member invited by e-mail from the team panel (a
// second installation: this program again, in a home of its own) who accepts
// under Notifications, is made a viewer by the owner (the member's editor
// turns read-only) and is removed (the member's dashboard drops the
// project); the saved versions of a web project (three saves
// listed, the last one undone after its confirmation, a branch made, entered
// and left), and the feedback on one of the assistant's answers (a like with
// a comment stored once; the answer offers no second like), and the
// composer's tools (the mode menu's Ask, an "@" file pick that becomes a
// pill and reaches the turn, a "/" command put into the field, a model
// picked in the model menu and named by the next turn's request, the usage
// chip's panel, the index chip's panel and a greeting answered at once, and
// a draft rewritten by "Optimize" through a billed call once confirmed), a
// guidance folder imported through the folder chooser that the next turn
// carries, two chats editing one project at once (the second in a worktree
// of its own, applied with a conflicting file kept as the user had it; a
// second worktree discarded without a trace), and an answer's diagram (drawn
// in the chat, opened in its tab, zoomed) with an attached picture opened in
// the image viewer.
//
// Clicks and keys only, delivered to the widgets; the screens' objects and
// the project's files are only read. Every failure names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/settings/app_settings.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_codebase_index_widgets.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_widgets.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/web_view/embedded_web_view.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_user_message_content.h"
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "support/coro_test.h"
#include "support/start_task.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using road::click;
using road::heard;
using road::press;
using road::readText;
using road::shownTexts;
using road::stepLimitMs;
using road::tell;
using road::transcript;

// The path is relative to the project's root and serves under that one spelling as the explorer
// entry to open, the file read from disk, the `path` argument of the scripted model's edits and
// the text expected after the "@" in the composer. The owner's run also hands it to the member's
// process.
const QString page = QStringLiteral("app/page.tsx");

// The member's installation: the e-mail address, the name, the project's
// name, the file the member opens and the folder through which both
// installations tell each other how far they are, separated by newlines.
constexpr const char* memberVariable = "ORVANE_ROAD_TEAM_MEMBER";
// The owner types this address in the invitation and the member's process signs in with it, so
// both sides must get the same text. The owner's checks compare it with the listed members'
// addresses by plain equality, upper and lower case included.
const QString memberEmail = QStringLiteral("katherine@access.example");
const QString memberName = QStringLiteral("Katherine Johnson");
// Typed as the project's name by the owner and passed to the member's process, which adds the
// folder spelling itself. A change here needs the same change in both places that spell
// "team_access".
const QString accessProject = QStringLiteral("Team Access");
// The names the project's card may show: as typed, or as its folder spells it.
const QStringList accessCardNames{accessProject, QStringLiteral("team_access")};

// The helpers come in two forms. Those that act return an empty text on success and otherwise what
// they found, to be compared with `QString()` in an assertion so that the text is printed. Those
// that look something up return null or false while it is not there, so that they can be asked
// again and again inside `waitFor`.
class TeamRoad : public road::RoadFixture {
protected:
    template <class T>
    T* top() const
    {
        return walk.top<T>();
    }
    // The waits for the member's process and for the stored feedback pass false for `moveClock`;
    // the waits on the program's own window leave it true. A wait that needs more time than one
    // step gives its own `limitMs`.
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }
    ProjectEditorView* view() const { return walk.editorView(); }
    ControllerProjectGit& git() const { return appContainer().read(projectGitController); }
    // Empty while no project has been exported. `QDir` takes an empty path for the working
    // directory, so the file helpers built on this one mean something only with a project open.
    QString projectRoot() const { return appContainer().read(ideSessionController).lastExportPath().value_or(QString()); }
    // Reads the file again on each call, so a condition inside `waitFor` sees a save or an undo as
    // soon as it reaches the disk.
    QString pageOnDisk() const { return readText(QDir(projectRoot()).filePath(page)); }
    // The newest commit's sha, or an empty text while the log has no entry. The empty text differs
    // from any sha, so "head() changed" also works as the sign of a project's first commit.
    QString head() const { return git().log().isEmpty() ? QString() : git().log().first().sha; }

    // Whether the dashboard shows a card of the project named one of `names`.
    bool dashboardShows(const QStringList& names) const
    {
        // False has two meanings here: no visible card bears one of the names, or another screen
        // than the dashboard is on top. A caller that waits for a card to go should therefore
        // first have seen it shown.
        auto* dashboard = top<DashboardView>();
        // Without a dashboard the loop runs over an empty list. The names are compared without
        // regard to case, so "Team Access" also matches "team access", but not "team_access",
        // which is why callers pass both spellings.
        for (ProjectCardWidget* card : dashboard ? dashboard->cards() : QList<ProjectCardWidget*>())
            for (const QString& name : names)
                if (card->inputs().project.name.compare(name, Qt::CaseInsensitive) == 0 && card->isVisible())
                    return true;
        return false;
    }
    // The team panel's row of the member with `email`, or null.
    static QWidget* memberRow(ProjectTeamAccessPanel* team, const QString& email)
    {
        // The row itself is known by the member's uid, not by the address, so the address is first
        // turned into a uid through the panel's member list and the uid then looked for among the
        // row widgets.
        QString uid;
        for (const ProjectMemberInfo& member : team->members())
            if (member.email == email)
                uid = member.uid;
        // The check for an empty uid matters: a widget without the "memberUid" property gives an
        // empty text as well, and would otherwise pass for the row of a member who is not listed.
        for (QWidget* row : team->findChildren<QWidget*>(QStringLiteral("MemberCard")))
            if (!uid.isEmpty() && row->property("memberUid").toString() == uid && row->isVisible())
                return row;
        return nullptr;
    }
    static std::string listedMembers(ProjectTeamAccessPanel* team)
    {
        QStringList rows;
        for (const ProjectMemberInfo& member : team->members())
            rows << member.email + QLatin1Char(' ') + projectRoleText(member.role);
        return rows.join(QStringLiteral(", ")).toStdString();
    }

    // A new account and a new basic web project, up to its editor.
    QString startInANewProject(const QString& email, const QString& project)
    {
        // Each step runs only when the one before it returned an empty text; the first other text
        // is passed on as it is, so the caller's failure message says which of the three did not
        // work.
        if (QString started = walk.start(); !started.isEmpty())
            return started;
        if (QString signedIn = walk.signInNewUser(email, QStringLiteral("Grace Hopper")); !signedIn.isEmpty())
            return signedIn;
        return walk.createWebProject(project);
    }

    // Pastes `text` at the start of the open file and waits until it is on disk.
    QString typeAtTop(const QString& text)
    {
        // The text goes in front of the old content exactly as given, so it has to bring its own
        // newline to become a line of its own: "// a\n" before "export" gives two lines, "// a"
        // would run into the first one.
        OrvaneScrivEditorWidget* editor = view()->shell()->editor()->codeEditor();
        const QString before = editor->text();
        QWidget* control = editor->control();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
        // A paste brings the whole text in as one edit instead of one key at a time. Whatever the
        // clipboard held before is replaced.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
        // The comparison follows the key at once, without a wait, since the test's key event is
        // delivered before `keyClick` returns. The start of the text is enough for the message, as
        // that is where the paste belongs.
        if (editor->text() != text + before)
            return QStringLiteral("the editor holds: ") + editor->text().left(80);
        // The editor holding the text does not mean that the file does. Callers go on to read the
        // file or save a version, so the method returns success only after the disk has exactly
        // the same content.
        if (!waitFor([&] { return pageOnDisk() == text + before; }))
            return QStringLiteral("not saved to disk");
        return {};
    }

    // Escape, where the keyboard's focus is; true once no popup is left.
    bool closeTopRoute()
    {
        // The key goes to the focused widget, as a user's would, and to the route itself when
        // nothing has the focus; so call this with a popup open. The wait is for no route at all:
        // with two of them stacked, one Escape that closes just the upper one ends in false.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : OrvaneModalRoute::topOf(&window), Qt::Key_Escape);
        return waitFor([&] { return OrvaneModalRoute::topOf(&window) == nullptr; });
    }

    // The top dialog's button named `name` (the kit's dialogs name theirs), or null.
    QPushButton* dialogButton(const QString& name) const
    {
        // Looks in the topmost route alone, so a dialog lying under another one is not found. As
        // it returns null until the button is there and visible, callers assign its result inside
        // the `waitFor` condition and have the button at hand once the wait ends.
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        QPushButton* button = route ? route->findChild<QPushButton*>(name) : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }

    // The Save dialog's Save: a new version, none waiting to go out. The dialog stays open.
    QString saveVersion(ProjectCloudSyncDialogWidget*& dialog)
    {
        // The dialog is handed back through the reference because the caller has to close it, or
        // goes on using it. It is null when the save chip opened none.
        dialog = walk.openSaveDialog();
        if (!dialog)
            return QStringLiteral("the save chip opened no Save dialog");
        // Besides an enabled button this waits for git to be idle, so that the head read next is
        // not changed by an operation that was still running.
        if (!waitFor([&] { return dialog->saveButton()->isEnabled() && !git().isBusy(); }))
            return QStringLiteral("Save stays disabled: ") + dialog->saveButton()->toolTip();
        // Has to be read before the click; a head read afterwards might already be the new
        // version, and the wait below would then see no change.
        const QString before = head();
        click(dialog->saveButton());
        // No part is enough alone. Git is also idle just after the click, before the save has
        // begun; a changed head shows that the commit was made; zero outgoing commits shows that
        // it was sent as well.
        if (!waitFor([&] { return !git().isBusy() && head() != before && git().outgoing() == 0; }))
            return QStringLiteral("the save did not end: ") + git().lastError().value_or(QString());
        return {};
    }
    QString closeSaveDialog(ProjectCloudSyncDialogWidget* dialog)
    {
        // The wait is for the dialog to be gone from the window's object tree, not merely hidden.
        // After success the caller's pointer must not be used any more.
        QTest::keyClick(dialog, Qt::Key_Escape);
        return waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; })
                   ? QString()
                   : QStringLiteral("the Save dialog did not close");
    }

    // The branch button's menu, and in it the row labelled `label` clicked.
    QString chooseBranchRow(ProjectCloudSyncDialogWidget* dialog, const QString& label)
    {
        // The button is pressed once it is enabled and git idle, since a branch change right after
        // another one would otherwise meet a git that is still at work.
        if (!waitFor([&] { return dialog->branchButton()->isEnabled() && !git().isBusy(); }))
            return QStringLiteral("the branch button stays off: ") + dialog->branchButton()->toolTip();
        click(dialog->branchButton());
        QWidget* row = nullptr;
        if (!waitFor([&] {
                OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
                if (!route)
                    return false;
                // A branch is matched by its whole label. Action rows are not compared by text:
                // any visible one is taken, provided the wanted label begins with "New branch". So
                // "main" can only hit a branch row, while "New branch…" hits the action row.
                for (auto* each : route->findChildren<OrvanePopupMenuRow*>())
                    if (each->options().label == label && each->isVisible())
                        row = each;
                for (auto* each : route->findChildren<OrvanePopupMenuActionRow*>())
                    if (each->isVisible() && label.startsWith(QStringLiteral("New branch")))
                        row = each;
                return row != nullptr;
            }))
            return QStringLiteral("the branch menu has no \"%1\"; shown: %2").arg(label, shownTexts());
        // The method ends with the press and does not wait for what follows. The caller waits for
        // it: for the name dialog after "New branch…", for the changed current branch after a
        // branch's name.
        press(row);
        return {};
    }
};

// The owner's half of a run in two processes that take turns through marks in a shared folder. The
// member says "member-signed-in", the owner "invited", the member "member-editing", the owner
// "viewer", the member "member-read-only", the owner "removed", and the member then ends. Each
// side goes on only after the other's mark, so a new step needs its mark in both tests, at the
// same place in the order.
TEST_F(TeamRoad, AMemberIsInvitedMadeAViewerAndRemoved)
{
    {
        SCOPED_TRACE("step 1: the owner's account, a web project and a saved version of it");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@access.example"), accessProject), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        ASSERT_EQ(typeAtTop(QStringLiteral("// shared with the team\n")), QString());
        ProjectCloudSyncDialogWidget* dialog = nullptr;
        ASSERT_EQ(saveVersion(dialog), QString());
        ASSERT_EQ(closeSaveDialog(dialog), QString());
    }

    // The member's installation, signed in as a new user, waits for the invitation.
    QTemporaryDir signalling;
    // Declared after the folder and so destroyed before it. When an assertion leaves the test
    // early, `QProcess`'s destructor first kills the member and waits for its end, and only then
    // is the folder it works with removed.
    QProcess member;
    QString memberLog;
    // `readAll` takes the output out of the process, so each call adds it to `memberLog`, which
    // keeps the whole of it. Returned are the last 4000 characters, enough to end a failure
    // message with the member's own last lines.
    const auto memberOutput = [&] {
        memberLog += QString::fromUtf8(member.readAll());
        return memberLog.right(4000).toStdString();
    };
    // The wait ends with the mark or with the member's end, so a member that failed is reported at
    // once instead of after three step limits. A mark alone is not enough: the member must still
    // be running, since the next steps need it.
    const auto memberGot = [&](const QString& what) {
        return waitFor([&] { return heard(signalling.path(), what) || member.state() == QProcess::NotRunning; }, false,
                       3 * stepLimitMs) &&
               member.state() == QProcess::Running;
    };
    QProcessEnvironment environment = road::otherInstallation();
    // Five fields joined by newlines: address, name, project, file and folder. The member's test
    // reads them by position, 0 to 4, and skips itself when their number is not five, so order and
    // count must stay the same on both sides, and no field may hold a newline.
    environment.insert(QString::fromLatin1(memberVariable),
                       QStringList{memberEmail, memberName, accessProject, page, signalling.path()}.join(u'\n'));
    member.setProcessEnvironment(environment);
    // Standard error joins standard output, so `memberOutput` shows both in the order they came.
    member.setProcessChannelMode(QProcess::MergedChannels);
    // The same executable with a filter that names one test, so this process cannot start a third
    // one. The filter repeats the fixture's and the test's name as text; a rename there has to be
    // made here too.
    member.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TeamRoad.AMemberFollowsTheOwner")});
    ASSERT_TRUE(member.waitForStarted(stepLimitMs));

    {
        SCOPED_TRACE("step 2: the owner invites the member by e-mail from the team panel; the member accepts under Notifications");
        // The invitation waits for this mark, so that the invited address belongs to an account
        // that already exists.
        ASSERT_TRUE(memberGot(QStringLiteral("member-signed-in"))) << "the member did not sign in: " << memberOutput();
        ASSERT_EQ(walk.backToDashboard(), QString());
        ProjectTeamAccessPanel* team = nullptr;
        ASSERT_EQ(walk.openTeamAccess(accessCardNames, team), QString());
        ASSERT_EQ(walk.inviteMember(team, memberEmail, QStringLiteral("Edit")), QString());
        ASSERT_EQ(walk.closeTeamAccess(), QString());
        tell(signalling.path(), QStringLiteral("invited"));
        // Set by the member after it has accepted, opened the project and found its editor
        // writable. That makes the later read-only state a change the owner caused, not the state
        // it began with.
        ASSERT_TRUE(memberGot(QStringLiteral("member-editing")))
            << "the member did not accept and open the project: " << memberOutput();
    }

    // Unlike step 2, which closes its panel, steps 3 and 4 share this one: it stays open after the
    // role change, and the removal uses its rows. It is closed at the end of step 4.
    ProjectTeamAccessPanel* team = nullptr;
    {
        SCOPED_TRACE("step 3: the owner makes the member a viewer; the member's editor turns read-only");
        ASSERT_EQ(walk.openTeamAccess(accessCardNames, team), QString());
        QToolButton* role = nullptr;
        // Row and button are looked up again on each try, because the panel fills its list only
        // after opening and a button found earlier may belong to a row it has replaced.
        ASSERT_TRUE(waitFor([&] {
            QWidget* row = memberRow(team, memberEmail);
            role = row ? row->findChild<QToolButton*>(QStringLiteral("RoleMenuButton")) : nullptr;
            return role && role->isVisible();
        })) << "the panel lists no member to change: " << listedMembers(team);
        // The role chosen in the invitation must have survived the acceptance. Only the start of
        // the text is compared, so the button may say more after the role's name.
        EXPECT_TRUE(role->text().startsWith(QStringLiteral("Edit"))) << role->text().toStdString();
        ASSERT_EQ(road::chooseFromPopup(walk, [&] { click(role); }, QStringLiteral("View")), QString());
        // While the list is loading it may still hold the old role, so it counts only once loaded.
        // A member missing from the list is no success either: the loop then falls through to
        // false.
        ASSERT_TRUE(waitFor([&] {
            if (team->isLoadingMembers())
                return false;
            for (const ProjectMemberInfo& each : team->members())
                if (each.email == memberEmail)
                    return each.role == ProjectRole::view;
            return false;
        })) << "the member is not a viewer: " << listedMembers(team) << "; " << team->notice().toStdString();
        // Told only after the owner's own panel shows the new role. The member begins to look for
        // a read-only editor on this mark, so an earlier one would spend its waiting time on a
        // change not yet made.
        tell(signalling.path(), QStringLiteral("viewer"));
        ASSERT_TRUE(memberGot(QStringLiteral("member-read-only")))
            << "the member's editor did not turn read-only: " << memberOutput();
    }

    {
        SCOPED_TRACE("step 4: the owner removes the member, confirmed; the member's dashboard drops the project");
        QToolButton* remove = nullptr;
        ASSERT_TRUE(waitFor([&] {
            QWidget* row = memberRow(team, memberEmail);
            remove = row ? row->findChild<QToolButton*>(QStringLiteral("RemoveMember")) : nullptr;
            return remove && remove->isVisible();
        })) << "no Remove member on the member's row: " << listedMembers(team);
        click(remove);
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(waitFor([&] { return (confirm = dialogButton(QStringLiteral("orvane.dialogConfirm"))) != nullptr; }))
            << "no confirmation of the removal; shown: " << shownTexts().toStdString();
        EXPECT_EQ(confirm->text(), QStringLiteral("Remove"));
        click(confirm);
        // An empty list lacks the member too, so the last line also asks for at least one
        // remaining entry; the owner is still on the team. Without it a list that failed to load
        // would pass for a removal.
        ASSERT_TRUE(waitFor([&] {
            if (team->isLoadingMembers())
                return false;
            for (const ProjectMemberInfo& each : team->members())
                if (each.email == memberEmail)
                    return false;
            return !team->members().isEmpty();
        })) << "the member stays: " << listedMembers(team) << "; " << team->notice().toStdString();
        ASSERT_EQ(walk.closeTeamAccess(), QString());
        tell(signalling.path(), QStringLiteral("removed"));
        // Here the member's end is what is waited for, so this does not use `memberGot`, which
        // takes an ended process for a failure.
        ASSERT_TRUE(waitFor([&] { return member.state() == QProcess::NotRunning; }, false, 3 * stepLimitMs))
            << "the member did not end: " << memberOutput();
        // This call has a second purpose: it reads what the member wrote up to its end into
        // `memberLog`, which is searched below.
        const std::string output = memberOutput();
        // Exit code 0 alone proves little, since GoogleTest also returns it for a skipped test and
        // for a filter that matches nothing. The text looked for next is printed at the very end
        // of the member's test, so the two together show that it ran through.
        EXPECT_EQ(member.exitCode(), 0) << output;
        EXPECT_NE(memberLog.indexOf(QStringLiteral("road-team-dropped")), -1) << output;
    }
}

// The member's side, in its own process and home: a new account, the
// invitation accepted, the project's file open and editable; read-only once
// the owner made the member a viewer (a typed key changes nothing); then on
// the dashboard, which drops the project's card when the owner removes the
// member, without the user asking for a refresh.
TEST_F(TeamRoad, AMemberFollowsTheOwner)
{
    // In an ordinary run the variable is not set. Splitting the empty text gives a list with one
    // empty entry, the size is 1 instead of 5 and the test is skipped. With the owner's five
    // fields it goes on.
    const QStringList task = qEnvironmentVariable(memberVariable).split(u'\n');
    if (task.size() != 5)
        GTEST_SKIP() << "started by the owner's road only";
    const QString folder = task.at(4);
    // The second name is the folder spelling of the project's name and is fixed here, while the
    // first comes from the owner.
    const QStringList cards{task.at(2), QStringLiteral("team_access")};
    // Waits for the mark only; it cannot tell whether the owner still runs. If the owner's test is
    // over, this ends at its limit of three steps.
    const auto ownerDid = [&](const QString& what) {
        return waitFor([&] { return heard(folder, what); }, true, 3 * stepLimitMs);
    };
    ASSERT_EQ(walk.start(), QString());
    ASSERT_EQ(walk.signInNewUser(task.at(0), task.at(1)), QString());
    tell(folder, QStringLiteral("member-signed-in"));
    ASSERT_TRUE(ownerDid(QStringLiteral("invited"))) << "no invitation came";
    ASSERT_EQ(walk.acceptInvitation(), QString());
    ASSERT_EQ(walk.openProjectCard(cards), QString());
    ASSERT_EQ(walk.openFromExplorer(task.at(3)), QString());
    // The editor is made again as the session changes: looked up each time.
    const auto editor = [&]() -> OrvaneScrivEditorWidget* { return view()->shell()->editor()->codeEditor(); };
    // Three things have to hold together: the editor exists, the file's text has been loaded and
    // writing is allowed. An empty editor would make the comparison after the typed keys
    // worthless.
    ASSERT_TRUE(waitFor([&] { return editor() && !editor()->text().isEmpty() && !editor()->isReadOnly(); }))
        << "an editing member's editor is read-only";
    tell(folder, QStringLiteral("member-editing"));

    ASSERT_TRUE(ownerDid(QStringLiteral("viewer"))) << "the owner did not change the role";
    ASSERT_TRUE(waitFor([&] { return editor() && editor()->isReadOnly(); })) << "a viewer's editor stays editable";
    // The path is fixed while the project is open, next to the text it is compared with. Later the
    // test leaves the editor for the dashboard.
    const QString path = QDir(projectRoot()).filePath(task.at(3));
    const QString before = editor()->text();
    QWidget* control = editor()->control();
    control->setFocus();
    // One letter and one Return, since a read-only editor has to refuse both a character and a new
    // line. The editor is compared first and the file after it, with the same text, so the check
    // also finds an editor and a file that differ.
    QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(control, QStringLiteral("x"));
    QTest::keyClick(control, Qt::Key_Return);
    EXPECT_EQ(editor()->text(), before) << "a viewer's keys changed the file";
    EXPECT_EQ(readText(path), before) << "a viewer's keys reached the disk";
    ASSERT_EQ(walk.backToDashboard(), QString());
    // The card has to be seen before the owner may remove the member. "member-read-only" is what
    // the owner waits for before removing, so it is told only after this check; told earlier, the
    // card could be gone before the dashboard was looked at, and its disappearance would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return dashboardShows(cards); })) << "the dashboard lost the project early";
    tell(folder, QStringLiteral("member-read-only"));

    ASSERT_TRUE(ownerDid(QStringLiteral("removed"))) << "the owner did not remove the member";
    ASSERT_TRUE(waitFor([&] { return !dashboardShows(cards); })) << "the removed member's dashboard keeps the project";
    // The owner searches the output for this text. A failed assertion returns before this line; a
    // failed expectation still gets here but makes the exit code differ from 0. The flush sends it
    // into the pipe at once rather than with a later full buffer.
    std::printf("road-team-dropped\n");
    std::fflush(stdout);
}

// The steps build on each other: step 2 makes three commits, step 3 finds them in the list, step 4
// takes the newest back and step 5 checks that a trip through another branch leaves the second
// version's page alone.
TEST_F(TeamRoad, ThreeVersionsAreListedTheLastIsUndoneAndABranchIsEnteredAndLeft)
{
    {
        SCOPED_TRACE("step 1: a new account and a new web project");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@history.example"), QStringLiteral("Team History")), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
    }

    // Each save puts one more line at the top of the page.
    QStringList pageAfterSave;
    // Filled again by each save. The first two dialogs are closed; the third one stays open and is
    // the dialog in which steps 3, 4 and 5 work, until the last line of the test closes it.
    ProjectCloudSyncDialogWidget* dialog = nullptr;
    {
        SCOPED_TRACE("step 2: three edits, each saved as a version in the Save dialog");
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(typeAtTop(QStringLiteral("// version %1 of the team's road\n").arg(i)), QString()) << "edit " << i;
            ASSERT_EQ(saveVersion(dialog), QString()) << "save " << i;
            // Entry `i - 1` is the page as version `i` saved it. As lines are added on top, entry
            // 1 starts with "// version 2", then "// version 1", then the original page; this is
            // what must come back when version 3 is undone.
            pageAfterSave << pageOnDisk();
            if (i < 3) {
                ASSERT_EQ(closeSaveDialog(dialog), QString());
            }
        }
    }

    {
        SCOPED_TRACE("step 3: the History tab lists the three saves, the newest first");
        OrvaneOptionChip* history = nullptr;
        // The chip is known by the start of its label, so further text after "History" does no
        // harm.
        for (OrvaneOptionChip* chip : dialog->findChildren<OrvaneOptionChip*>())
            if (chip->label().startsWith(QStringLiteral("History")))
                history = chip;
        ASSERT_NE(history, nullptr) << "no History tab";
        press(history);
        ASSERT_EQ(dialog->tab(), ProjectCloudSyncDialogWidget::Tab::history);
        CloudSyncHistoryPane* pane = nullptr;
        CloudSyncVersionHistoryListPane* list = nullptr;
        // At least three rows and not exactly three, since the list may also hold entries older
        // than the saves made here. The pane must also offer Undo and have the head selected,
        // because step 4 undoes that very entry.
        ASSERT_TRUE(waitFor([&] {
            pane = dialog->findChild<CloudSyncHistoryPane*>();
            list = pane ? pane->findChild<CloudSyncVersionHistoryListPane*>() : nullptr;
            return list && list->isVisible() && list->rowLayout()->count() >= 3 && pane->undoOffered() &&
                   pane->selectedId() == head();
        })) << "the history pane does not list the saves; shown: " << shownTexts().toStdString();
        const QList<CloudPushHistorySummary> listed = git().historySummaries();
        ASSERT_GE(listed.size(), 3);
        EXPECT_EQ(listed.first().id, head()) << "the newest save is not first";
    }

    {
        SCOPED_TRACE("step 4: Undo of the newest save, confirmed, brings the second version's files back");
        // Both shas are taken before the undo. The head is expected to go back to `previous`
        // itself, the entry below it in the log; an undo that put a new commit on top would not
        // pass the check.
        const QString undone = head();
        const QString previous = git().log().at(1).sha;
        auto* list = dialog->findChild<CloudSyncVersionHistoryListPane*>();
        // The first item is the newest save. Its Undo is hit by position and not looked up: 46
        // pixels from the right edge at half height, so (354, 20) in a row of 400 by 40. A changed
        // layout of the row needs a changed offset here.
        QWidget* newest = list->rowLayout()->itemAt(0)->widget();
        ASSERT_NE(newest, nullptr);
        // The row's Undo sits at its right end.
        click(newest, QPoint(newest->width() - 46, newest->height() / 2));
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(waitFor([&] { return (confirm = dialogButton(QStringLiteral("orvane.dialogConfirm"))) != nullptr; }))
            << "no confirmation of the undo; shown: " << shownTexts().toStdString();
        EXPECT_EQ(confirm->text(), QStringLiteral("Undo save"));
        EXPECT_EQ(head(), undone) << "the undo ran before its confirmation";
        click(confirm);
        ASSERT_TRUE(waitFor([&] { return !git().isBusy() && head() == previous; }))
            << "the save was not undone: " << git().lastError().value_or(QString()).toStdString()
            << "; shown: " << shownTexts().toStdString();
        // Files and editor are checked one after the other, because the undo changes the files and
        // the open editor has to pick the change up. Each wait ends only with the whole text of
        // version 2.
        EXPECT_TRUE(waitFor([&] { return pageOnDisk() == pageAfterSave.at(1); }))
            << "the page holds: " << pageOnDisk().left(200).toStdString();
        EXPECT_TRUE(waitFor([&] { return view()->shell()->editor()->codeEditor()->text() == pageAfterSave.at(1); }))
            << "the editor still shows the undone version";
        EXPECT_TRUE(waitFor([&] { return shownTexts().contains(QStringLiteral("Save undone")); })) << shownTexts().toStdString();
    }

    {
        SCOPED_TRACE("step 5: the branch menu makes a branch and enters it; main is entered again");
        ASSERT_EQ(git().currentBranch(), QStringLiteral("main"));
        const QString branch = QStringLiteral("team-idea");
        ASSERT_EQ(chooseBranchRow(dialog, QStringLiteral("New branch\u2026")), QString());
        QLineEdit* name = nullptr;
        // The dialog names a wrapper widget, and the line edit to type in is inside it. `name` is
        // set anew on each try and stays null until both exist.
        ASSERT_TRUE(waitFor([&] {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            auto* field = route ? route->findChild<OrvaneTextField*>(QStringLiteral("orvane.inputDialogField")) : nullptr;
            return (name = field ? field->lineEdit() : nullptr) && name->isVisible();
        })) << "no branch name field; shown: " << shownTexts().toStdString();
        road::typeInto(name, branch);
        QPushButton* create = dialogButton(QStringLiteral("orvane.dialogConfirm"));
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->text(), QStringLiteral("Create branch"));
        // The button is looked up just once, but whether it is enabled is waited for, as the
        // dialog has to accept the typed name first.
        ASSERT_TRUE(waitFor([&] { return create->isEnabled(); }));
        click(create);
        ASSERT_TRUE(waitFor([&] { return !git().isBusy() && git().currentBranch() == branch; }))
            << "the new branch is not entered: " << git().currentBranch().toStdString() << "; "
            << git().lastError().value_or(QString()).toStdString();
        // The controller's branch and the one the button shows are two things: the button follows
        // the controller, so it gets a wait of its own.
        EXPECT_TRUE(waitFor([&] { return dialog->branchButton()->currentBranch() == branch; }))
            << "the branch button shows " << dialog->branchButton()->currentBranch().toStdString();

        ASSERT_EQ(chooseBranchRow(dialog, QStringLiteral("main")), QString());
        ASSERT_TRUE(waitFor([&] { return !git().isBusy() && git().currentBranch() == QStringLiteral("main"); }))
            << "main is not entered again: " << git().currentBranch().toStdString() << "; "
            << git().lastError().value_or(QString()).toStdString() << "; shown: " << shownTexts().toStdString();
        EXPECT_TRUE(waitFor([&] { return dialog->branchButton()->currentBranch() == QStringLiteral("main"); }));
        // The new branch started where main stood after the undo and nothing was edited on it.
        // Both switches must therefore leave the page at version 2, entry 1 of the list.
        EXPECT_EQ(pageOnDisk(), pageAfterSave.at(1)) << "the branch changes moved the page";
        ASSERT_EQ(closeSaveDialog(dialog), QString());
    }
}

TEST_F(TeamRoad, ALikeWithACommentOnAnAnswerIsStoredOnce)
{
    const QString answer = QStringLiteral("The page greets the team now.");
    road::ScriptedModelServer model;
    // The script has one step, which answers the one prompt this test sends.
    ASSERT_TRUE(model.start(QJsonArray{QJsonObject{
        {"text", answer}, {"usage", QJsonObject{{"prompt_tokens", 700}, {"completion_tokens", 20}}}}}))
        << "the scripted model server did not start";
    // The assistant finds the scripted server through these two settings, so they are written
    // before the first prompt is sent.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);

    {
        SCOPED_TRACE("step 1: a new account, a new web project and an answered prompt");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@feedback.example"), QStringLiteral("Team Feedback")), QString());
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Explain what the page shows.")), QString());
        // The turn is over when nothing is busy and the answer is in the chat. "Not busy" alone
        // could also hold before the turn has begun, and the text alone could be there while the
        // turn is still ending.
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(answer); }))
            << "the turn did not finish; model requests: " << model.requests().toStdString()
            << "; messages: " << transcript().toStdString();
    }

    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);
    // The first visible row is the right one because the chat holds a single answer. It is a
    // function and not a pointer because step 3 has to look again after the feedback was sent.
    const auto feedbackRow = [&]() -> AiResponseFeedbackWidget* {
        for (AiResponseFeedbackWidget* row : panel->findChildren<AiResponseFeedbackWidget*>())
            if (row->isVisible())
                return row;
        return nullptr;
    };
    // Gives null for a button that is absent or hidden. Step 2 uses it to find the like, step 3 to
    // see that the like is no longer offered.
    const auto rowButton = [&](AiResponseFeedbackWidget* row, const QString& label) -> AiMessageActionButton* {
        for (AiMessageActionButton* button : row->findChildren<AiMessageActionButton*>())
            if (button->label() == label && button->isVisible())
                return button;
        return nullptr;
    };
    const QString comment = QStringLiteral("Clear and short, thank you");
    QString messageId;
    {
        SCOPED_TRACE("step 2: the answer's Helpful, a comment and Send: the feedback is stored once");
        AiResponseFeedbackWidget* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = feedbackRow()) && rowButton(row, QStringLiteral("Helpful")); }))
            << "the answer asks for no feedback; shown: " << shownTexts().toStdString();
        // Kept outside the block: the stored feedback is filed under the message's id, and step 3
        // reads the same document again.
        messageId = row->messageId();
        press(rowButton(row, QStringLiteral("Helpful")));
        // The line is looked up once, right after the press, and only its visibility is waited
        // for. If the row had none, `field` would be null and the wait would end in the message
        // below.
        QLineEdit* field = row->findChild<QLineEdit*>();
        ASSERT_TRUE(waitFor([&] { return field && field->isVisible(); })) << "no comment line after the like";
        road::typeInto(field, comment);
        click(road::buttonWithText(row, QStringLiteral("Send")));
        ASSERT_TRUE(waitFor([&] { return row->noteText() == AiResponseFeedbackWidget::thanks; }))
            << "the feedback was not thanked for: " << row->noteText().toStdString();
        // The task's result is wrapped twice. The outer `has_value` says that the read has
        // finished, the inner one that a document was found; the map with the feedback comes after
        // both.
        const auto stored = startTask(CRUDFirestore::getSubcollectionDocument(messageId));
        ASSERT_TRUE(waitFor([&] { return stored->has_value(); }, false));
        ASSERT_TRUE(stored->value().has_value()) << "no feedback stored for the answer";
        const QVariantMap feedback = (*stored)->value().value(QStringLiteral("feedback")).toMap();
        EXPECT_EQ(feedback.value(QStringLiteral("rating")).toString(), QStringLiteral("like"));
        EXPECT_EQ(feedback.value(QStringLiteral("comment")).toString(), comment);
    }

    {
        SCOPED_TRACE("step 3: the answer offers no second like; its stored feedback stays as it was");
        // Two outcomes are accepted: the row has gone altogether, or it is there without a visible
        // "Helpful".
        ASSERT_TRUE(waitFor([&] {
            AiResponseFeedbackWidget* row = feedbackRow();
            return !row || !rowButton(row, QStringLiteral("Helpful"));
        })) << "the answer offers a second like";
        // Read afresh from the store instead of reusing step 2's result, so that a change made
        // after the thanks would show.
        const auto stored = startTask(CRUDFirestore::getSubcollectionDocument(messageId));
        ASSERT_TRUE(waitFor([&] { return stored->has_value(); }, false));
        ASSERT_TRUE(stored->value().has_value());
        EXPECT_EQ((*stored)->value().value(QStringLiteral("feedback")).toMap().value(QStringLiteral("comment")).toString(),
                  comment);
    }
}

TEST_F(TeamRoad, TheComposersAskModeFilePickCommandAndModelPickReachTheTurn)
{
    const QString answer = QStringLiteral("The page renders the starter greeting.");
    road::ScriptedModelServer model;
    // The model tries an edit first: an Ask turn has no tool that writes.
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "edit"},
                                                         {"arguments", QJsonObject{{"path", page},
                                                                                   {"old_string", "export"},
                                                                                   {"new_string", "// asked\nexport"}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 800}, {"completion_tokens", 30}}}},
        QJsonObject{{"text", answer}, {"usage", QJsonObject{{"prompt_tokens", 900}, {"completion_tokens", 20}}}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);

    // Taken before any turn; step 4 compares the file with it to show that the Ask turn wrote
    // nothing.
    QString pageBefore;
    {
        SCOPED_TRACE("step 1: a new account, a new web project, a new chat with a first word typed");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@composer.example"), QStringLiteral("Team Composer")), QString());
        pageBefore = pageOnDisk();
        ASSERT_FALSE(pageBefore.isEmpty());
        // The space at the end matters: the "@" typed later then begins a word of its own, and the
        // finished prompt reads "Explain @app/page.tsx briefly".
        ASSERT_EQ(walk.typePromptInNewChat(QStringLiteral("Explain ")), QString());
    }
    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);
    AiAssistantComposerBarWidget* bar = panel->composerBar();
    QPlainTextEdit* field = bar->promptEditor();

    {
        SCOPED_TRACE("step 2: the mode menu: Auto off, then Ask");
        auto* toolbar = panel->findChild<AiComposerToolbarWidget*>();
        ASSERT_NE(toolbar, nullptr) << "the composer has no toolbar";
        click(toolbar->modeSelector()->pill());
        // Null unless the top route is the mode menu itself, so one function serves to wait for
        // the menu's opening, to search it and, negated, to wait for its closing.
        const auto menuRoute = [&]() -> OrvaneModalRoute* {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            return route && route->findChild<QWidget*>(QStringLiteral("composer_mode_menu")) ? route : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return menuRoute() != nullptr; })) << "the mode menu did not open";
        // Auto and a fixed mode exclude each other, and the row picked below must be enabled, so
        // Auto is switched off first. When it is off already, a click would switch it on, hence
        // the condition.
        if (assistant.agentMode() == AiAgentMode::autoMode) {
            AiComposerToggleRow* autoRow = menuRoute()->findChild<AiComposerToggleRow*>();
            ASSERT_NE(autoRow, nullptr);
            click(autoRow);
            ASSERT_TRUE(waitFor([&] { return assistant.agentMode() != AiAgentMode::autoMode; }))
                << "Auto stays on";
        }
        AiComposerMenuRow* ask = nullptr;
        // `ask` starts from null on each try, so a row seen earlier and replaced since, when the
        // menu built itself again, is not kept.
        ASSERT_TRUE(waitFor([&] {
            ask = nullptr;
            if (OrvaneModalRoute* route = menuRoute())
                for (AiComposerMenuRow* row : route->findChildren<AiComposerMenuRow*>())
                    if (row->look().label == QStringLiteral("Ask") && row->look().enabled && row->isVisible())
                        ask = row;
            return ask != nullptr;
        })) << "no enabled Ask in the mode menu";
        click(ask);
        ASSERT_TRUE(waitFor([&] { return assistant.agentMode() == AiAgentMode::ask && !menuRoute(); }))
            << "the mode is not Ask";
        EXPECT_TRUE(waitFor([&] { return toolbar->modeSelector()->pill()->label() == QStringLiteral("Ask"); }))
            << "the mode pill says " << toolbar->modeSelector()->pill()->label().toStdString();
    }

    {
        SCOPED_TRACE("step 3: \"@page\" opens the menu; a click on the page's row puts its pill over the field");
        // The caret goes to the end of the draft first. The trigger is typed key by key, because
        // the menu has to open from what the user types.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("@page"));
        AiComposerSlashMenuWidget* menu = bar->slashMenu();
        int row = -1;
        // An entry is taken only when its path is the page's and it carries no project id. The
        // row's rectangle must not be empty either: until the menu is laid out its centre is no
        // place to click.
        ASSERT_TRUE(waitFor([&] {
            row = -1;
            if (!bar->isSlashMenuShown())
                return false;
            for (int i = 0; i < menu->items().size(); ++i)
                if (menu->items().at(i).path == page && !menu->items().at(i).projectId)
                    row = i;
            return row >= 0 && !menu->rowRect(row).isEmpty();
        })) << "the menu lists no " << page.toStdString() << "; it shows: " << menu->emptyText().toStdString();
        click(menu, menu->rowRect(row).center());
        const auto pagePill = [&]() -> AiComposerChipPillWidget* {
            for (AiComposerChipPillWidget* pill : bar->chipsRow()->pills())
                if (pill->isVisible() && pill->label().contains(QStringLiteral("page.tsx")))
                    return pill;
            return nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return !bar->isSlashMenuShown() && pagePill(); }))
            << "no pill of the page over the field; the field holds: " << field->toPlainText().toStdString();
        // The typed "Explain @page" has become "Explain @app/page.tsx " with a space at its end.
        // That is why the next word is typed without one.
        EXPECT_EQ(field->toPlainText(), QStringLiteral("Explain @") + page + QStringLiteral(" "))
            << "the page's token takes the trigger's place";
        QTest::keyClicks(field, QStringLiteral("briefly"));
    }

    {
        SCOPED_TRACE("step 4: the Ask turn takes the file along and writes nothing, although its model tries to");
        ASSERT_TRUE(waitFor([&] { return bar->sendButton()->isSendEnabled(); })) << bar->sendButton()->toolTip().toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(answer); }))
            << "the Ask turn did not finish; model requests: " << model.requests().toStdString()
            << "; messages: " << transcript().toStdString();
        // The server reports one JSON object per request. The Ask turn makes two: the first is
        // answered with the edit call, the second brings the result of that call and gets the
        // text. So the picked file is looked for in the first object and the tool's result in the
        // second.
        const QString requests = model.requests();
        const QJsonArray seen = QJsonDocument::fromJson(requests.toUtf8()).array();
        ASSERT_GE(seen.size(), 2) << requests.toStdString();
        EXPECT_TRUE(seen.first().toObject().value(QStringLiteral("lastUserText")).toString().contains(page))
            << "the picked file is not in the turn's prompt: " << requests.toStdString();
        // The refused edit came back to the model as the tool's answer.
        EXPECT_FALSE(seen.at(1).toObject().value(QStringLiteral("lastToolResult")).toString().isEmpty()) << requests.toStdString();
        // The edit's "old_string" is the word "export" and its path is the real page, so the turn
        // had a writing call to refuse; an unchanged file shows that the mode held it back.
        EXPECT_EQ(pageOnDisk(), pageBefore) << "the Ask turn wrote the page";
    }

    {
        SCOPED_TRACE("step 6: the model menu picks another model; the next turn asks the model for it");
        auto* toolbar = panel->findChild<AiComposerToolbarWidget*>();
        click(toolbar->modelSelector()->button()->labelSegment());
        const auto menuRoute = [&]() -> OrvaneModalRoute* {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            return route && route->findChild<QWidget*>(QStringLiteral("composer_model_menu")) ? route : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return menuRoute() != nullptr; })) << "the model menu did not open";
        for (AiComposerToggleRow* toggle : menuRoute()->findChildren<AiComposerToggleRow*>())
            if (toggle->title() == QStringLiteral("Auto") && toggle->isVisible()) {
                click(toggle);
                break;
            }
        AiComposerMenuRow* other = nullptr;
        // For the failure message: the labels in menu order, "*" after a selected one and "-"
        // after a disabled one. "One*|Two|Three-" offers just "Two" to be picked, the first row
        // that is visible, enabled and not selected.
        QStringList rows;
        ASSERT_TRUE(waitFor([&] {
            other = nullptr;
            rows.clear();
            if (OrvaneModalRoute* route = menuRoute())
                for (AiComposerMenuRow* row : route->findChildren<AiComposerMenuRow*>()) {
                    rows << row->look().label + (row->look().selected ? "*" : "") + (row->look().enabled ? "" : "-");
                    if (!other && row->isVisible() && row->look().enabled && !row->look().selected)
                        other = row;
                }
            return other != nullptr;
        })) << "the model menu offers no other model: " << rows.join(u'|').toStdString();
        // Copied before the click, since the row goes away together with the menu.
        const QString picked = other->look().label;
        click(other);
        ASSERT_TRUE(waitFor([&] { return !menuRoute(); })) << "the model menu stays open";
        // The next turn's request names another model than the Ask turn's.
        const auto requestedModels = [&] {
            QStringList models;
            for (const QJsonValue& each : QJsonDocument::fromJson(model.requests().toUtf8()).array())
                models << each.toObject().value(QStringLiteral("model")).toString();
            return models;
        };
        // Taken before the next prompt, so that its last entry is the model the Ask turn used and
        // its length tells when a further request has come.
        const QStringList earlier = requestedModels();
        ASSERT_FALSE(earlier.isEmpty());
        field->setFocus();
        // Clears whatever the field still holds, so the new prompt is sent by itself.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QStringLiteral("Explain the layout once more"));
        ASSERT_TRUE(waitFor([&] { return bar->sendButton()->isSendEnabled(); })) << bar->sendButton()->toolTip().toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        // The script's two steps were both used by the Ask turn, so there is no answer to look for
        // here. The wait counts requests instead and asks that no turn is busy.
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && requestedModels().size() > earlier.size(); }))
            << "the turn after the pick did not reach the model: " << model.requests().toStdString();
        // The menu shows a label and the request names a model; the two need not be spelled alike.
        // So the test compares this request with the earlier one and only prints the label next to
        // them.
        const QString now = requestedModels().last();
        EXPECT_FALSE(now.isEmpty());
        EXPECT_NE(now, earlier.last()) << "the pick of " << picked.toStdString() << " did not change the requested model "
                                       << now.toStdString();
        std::printf("the turns asked for %s, then (after the pick of %s) %s\n", qPrintable(earlier.last()),
                    qPrintable(picked), qPrintable(now));
    }

    {
        SCOPED_TRACE("step 5: \"/pol\" lists the polish command; its row puts the command's text in the field");
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("/pol"));
        AiComposerSlashMenuWidget* menu = bar->slashMenu();
        int row = -1;
        // The command is found by its id, so its wording in the menu is free to change. The loop's
        // condition stops it from reading items while the menu is hidden.
        ASSERT_TRUE(waitFor([&] {
            row = -1;
            for (int i = 0; bar->isSlashMenuShown() && i < menu->items().size(); ++i)
                if (menu->items().at(i).id == QStringLiteral("cmd:polish"))
                    row = i;
            return row >= 0 && !menu->rowRect(row).isEmpty();
        })) << "the menu lists no polish command; it shows: " << menu->emptyText().toStdString();
        click(menu, menu->rowRect(row).center());
        ASSERT_TRUE(waitFor([&] { return !bar->isSlashMenuShown(); }));
        // Only the beginning is compared: the command puts a longer text into the field, and what
        // the user typed to find it must not stand before it.
        EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("Polish the visual design")))
            << "the field holds: " << field->toPlainText().toStdString();
        // The composer's text outlives the editor: the next road finds the field empty.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        EXPECT_TRUE(waitFor([&] { return field->toPlainText().isEmpty(); })) << "the field keeps its text";
    }
}

TEST_F(TeamRoad, ASkillFolderImportedFromTheGuidancePanelReachesTheNextTurn)
{
    const QString answer = QStringLiteral("Ahoy, Captain: the page greets you.");
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{QJsonObject{
        {"text", answer}, {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 30}}}}}))
        << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);

    // The user's own guidance, in a folder outside the project.
    const QString instruction = QStringLiteral("Address the reader as Captain in every greeting.");
    // A temporary folder that lives until the end of the test, outside the project, so the
    // guidance can reach the project only through the import.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // The folder's own name is what counts after the import: the panel's row is named
    // "skill_captain-voice" and the copy lies in a folder "captain-voice". The "Captain voice"
    // inside the file is its title and is used for neither.
    const QString skillFolder = outside.filePath(QStringLiteral("captain-voice"));
    ASSERT_TRUE(QDir().mkpath(skillFolder));
    {
        // The block around the file closes it, and so writes it out, before the program is asked
        // to import it. The part between the "---" lines describes the guidance; the line after it
        // is the instruction looked for in the copy and in the prompt.
        QFile skill(skillFolder + QStringLiteral("/SKILL.md"));
        ASSERT_TRUE(skill.open(QIODevice::WriteOnly));
        skill.write(("---\nname: Captain voice\ndescription: How the copy speaks to the reader\nkind: design\n---\n" +
                     instruction + "\n")
                        .toUtf8());
    }

    {
        SCOPED_TRACE("step 1: a new account, a new web project, a new chat with a prompt typed");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@skills.example"), QStringLiteral("Team Skills")), QString());
        ASSERT_EQ(walk.typePromptInNewChat(QStringLiteral("Greet the reader on the page.")), QString());
    }
    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);
    // Looks in the top route only, so it gives null while the upload dialog lies over the panel.
    // After the import it therefore also tells that the user is back at the panel.
    const auto settingsPanel = [&]() -> AiSkillSettingsPanel* {
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        if (!route)
            return nullptr;
        for (AiSkillSettingsPanel* each : route->findChildren<AiSkillSettingsPanel*>())
            if (each->isVisible())
                return each;
        return nullptr;
    };

    {
        SCOPED_TRACE("step 2: the guidance pill's panel imports the folder through the folder chooser");
        auto* toolbar = panel->findChild<AiComposerToolbarWidget*>();
        ASSERT_NE(toolbar, nullptr) << "the composer has no toolbar";
        click(toolbar->skillPill());
        ASSERT_TRUE(waitFor([&] { return settingsPanel() != nullptr; })) << "the guidance pill opened no panel";
        AiSkillUploadZone* zone = settingsPanel()->findChild<AiSkillUploadZone*>();
        ASSERT_NE(zone, nullptr) << "the panel offers no upload";
        click(zone);
        QWidget* folderTile = nullptr;
        ASSERT_TRUE(waitFor([&] {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            folderTile = route ? route->findChild<QWidget*>(QStringLiteral("Import instruction folder")) : nullptr;
            return folderTile && folderTile->isVisible();
        })) << "the upload dialog offers no folder; shown: " << shownTexts().toStdString();
        click(folderTile);
        // Answers the file dialog that the click on the tile has asked for, with the folder and
        // not the file inside it.
        ASSERT_EQ(walk.chooseInFileDialog(skillFolder), QString());
        // This wait has a limit of its own, 20 seconds: it covers the copying of the folder, the
        // return to the panel and the new row in it.
        ASSERT_TRUE(waitFor([&] {
            AiSkillSettingsPanel* shown = settingsPanel();
            return shown && shown->findChild<QWidget*>(QStringLiteral("skill_captain-voice"));
        }, true, 20000)) << "the panel lists no imported guidance; shown: " << shownTexts().toStdString();
        // The row shows that the panel knows the guidance, the file that it lies in the project.
        // Looking for the instruction also shows that the content was copied and not just the
        // name.
        const QString copied = QDir(projectRoot()).filePath(AiCustomSkillHelper::skillsFolder +
                                                            QStringLiteral("/captain-voice/SKILL.md"));
        EXPECT_TRUE(readText(copied).contains(instruction)) << "the folder was not copied into the project";
        QToolButton* close = nullptr;
        for (QToolButton* each : settingsPanel()->findChildren<QToolButton*>())
            if (each->isVisible() && each->toolTip() == QStringLiteral("Close"))
                close = each;
        ASSERT_NE(close, nullptr) << "the panel has no Close";
        click(close);
        ASSERT_TRUE(waitFor([&] { return OrvaneModalRoute::topOf(&window) == nullptr; })) << "the guidance panel stays open";
    }

    {
        SCOPED_TRACE("step 3: the next turn carries the guidance's instructions to the model");
        // Sends the prompt typed in step 1, which has stayed in the composer while the panel was
        // open.
        ASSERT_EQ(walk.sendTypedPrompt(), QString());
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(answer); }))
            << "the turn did not finish; model requests: " << model.requests().toStdString();
        const QJsonArray seen = QJsonDocument::fromJson(model.requests().toUtf8()).array();
        ASSERT_FALSE(seen.isEmpty());
        // The guidance may travel in the system text or in the user's message, and the test leaves
        // open which. The newline between the two keeps the end of one and the start of the other
        // from forming a match together.
        const QJsonObject first = seen.first().toObject();
        const QString prompt = first.value(QStringLiteral("system")).toString() + QLatin1Char('\n') +
                               first.value(QStringLiteral("lastUserText")).toString();
        EXPECT_TRUE(prompt.contains(instruction)) << "the guidance is not in the turn's prompt: " << prompt.toStdString();
    }
}

TEST_F(TeamRoad, AnAnswersDiagramIsDrawnOpenedInItsTabAndZoomedAndAnAttachedImageOpensInTheViewer)
{
    const QString diagramAnswer = QStringLiteral(
        "The page's flow:\n\n```mermaid\ngraph TD\n  A[Visitor] --> B[Layout]\n  B --> C[Greeting]\n```\n");
    const QString imageAnswer = QStringLiteral("The picture is a plain orange square.");
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"text", diagramAnswer}, {"usage", QJsonObject{{"prompt_tokens", 1100}, {"completion_tokens", 60}}}},
        QJsonObject{{"text", imageAnswer}, {"usage", QJsonObject{{"prompt_tokens", 1300}, {"completion_tokens", 20}}}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    // The labels of the three boxes in the answer's source. Each must turn up in the drawing made
    // for the chat and again in the one made for the tab.
    const QStringList nodes{QStringLiteral("Visitor"), QStringLiteral("Layout"), QStringLiteral("Greeting")};

    {
        SCOPED_TRACE("step 1: a new account, a new web project and a prompt answered with a diagram");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@diagrams.example"), QStringLiteral("Team Diagrams")), QString());
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Draw the page's flow.")), QString());
        // The transcript holds the answer as written, so the fence of the diagram is the sign that
        // it has arrived; whether it was drawn is step 2's question.
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(QStringLiteral("```mermaid")); }))
            << "the turn did not finish; model requests: " << model.requests().toStdString();
    }
    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);

    // Outlives step 2 because step 3 presses this same card to open the tab.
    AiMermaidDiagramWidget* inChat = nullptr;
    {
        SCOPED_TRACE("step 2: the answer shows the drawn diagram");
        // A card taller than its minimum height counts as drawn. An error ends the wait as well,
        // so that the next assertion reports the card's own message instead of a timeout.
        ASSERT_TRUE(waitFor([&] {
            inChat = nullptr;
            for (AiMermaidDiagramWidget* each : panel->findChildren<AiMermaidDiagramWidget*>())
                if (each->isVisible() && each->diagramSource().contains(QStringLiteral("Visitor")))
                    inChat = each;
            return inChat && (inChat->hasError() || inChat->bodyHeight() > AiMermaidDiagramWidget::minHeight);
        })) << "the answer shows no drawn diagram; messages: " << transcript().toStdString();
        ASSERT_FALSE(inChat->hasError()) << inChat->errorMessage().value_or(QString()).toStdString();
        ASSERT_NE(inChat->controller(), nullptr) << "the card draws in no web view";
        // The drawing lives in the web page inside the card, so it is asked for by script. Without
        // an svg the script gives an empty text, and each of the three labels is then reported
        // missing.
        const QString drawn = runTask(inChat->controller()->evaluate(QStringLiteral(
                                          "(function () { var svg = document.querySelector('#wrap svg');"
                                          " return svg ? svg.outerHTML : ''; })()")))
                                  .toString();
        for (const QString& node : nodes)
            EXPECT_TRUE(drawn.contains(node)) << "the card's drawing lacks " << node.toStdString();
    }

    {
        SCOPED_TRACE("step 3: a click opens the diagram in the chat's preview tab, whose drawing has the nodes and zooms");
        press(inChat);
        ChatMermaidPreviewWidget* tab = nullptr;
        // The tab is searched for below the whole editor view, not below the assistant's panel. As
        // with the card, an error ends the wait too.
        ASSERT_TRUE(waitFor([&] {
            tab = nullptr;
            for (ChatMermaidPreviewWidget* each : view()->findChildren<ChatMermaidPreviewWidget*>())
                if (each->isVisible())
                    tab = each;
            return tab && tab->diagram() && (tab->diagram()->extractedSvg() || tab->diagram()->hasError());
        })) << "no preview tab with a drawn diagram";
        AiMermaidDiagramWidget* drawn = tab->diagram();
        ASSERT_FALSE(drawn->hasError()) << drawn->errorMessage().value_or(QString()).toStdString();
        // The wait ended with a drawing or an error and the assertion above has ruled out the
        // error, so the optional holds a drawing here.
        for (const QString& node : nodes)
            EXPECT_TRUE(drawn->extractedSvg()->contains(node)) << "the drawing lacks " << node.toStdString();
        // The zoomable picture is made from the drawing and may come later than it, so it is
        // waited for separately.
        ASSERT_TRUE(waitFor([&] { return drawn->showsZoomControls() && drawn->zoomSurface()->hasPicture(); }))
            << "the tab shows no zoomable picture";
        // The earlier percentage is kept to see that the click did something; after one step the
        // text must read exactly "125%".
        const QString before = drawn->zoomPercentText();
        click(drawn->zoomInButton());
        ASSERT_TRUE(waitFor([&] { return drawn->zoomPercentText() != before; })) << "the zoom stays at " << before.toStdString();
        EXPECT_EQ(drawn->zoomPercentText(), QStringLiteral("125%"));
    }

    {
        SCOPED_TRACE("step 4: an image attached through the file chooser opens in the image viewer");
        // The folder lives until the end of this block, so the file is still there while the
        // picture is sent and viewed.
        QTemporaryDir pictures;
        ASSERT_TRUE(pictures.isValid());
        const QString picture = pictures.filePath(QStringLiteral("square.png"));
        // The size of 64 by 64 is checked again in the viewer, which must show the picture itself
        // and not a scaled copy.
        QImage square(64, 64, QImage::Format_RGB32);
        square.fill(QColor(255, 140, 0));
        ASSERT_TRUE(square.save(picture));
        AiAssistantComposerBarWidget* bar = panel->composerBar();
        click(bar->attachButton());
        ASSERT_EQ(walk.chooseInFileDialog(picture), QString());
        ASSERT_TRUE(waitFor([&] { return assistant.pendingAttachments().size() == 1; }))
            << "the picture is not attached; shown: " << shownTexts().toStdString();
        QPlainTextEdit* field = bar->promptEditor();
        // The window is made active again, since the file chooser stood in between and the keys
        // that follow belong to the composer. The click goes to the viewport because that is the
        // part of a `QPlainTextEdit` that receives the mouse.
        QApplication::setActiveWindow(field->window());
        click(field->viewport());
        const QString question = QStringLiteral("What is in the picture?");
        QTest::keyClicks(field, question);
        ASSERT_TRUE(waitFor([&] { return bar->sendButton()->isSendEnabled(); })) << bar->sendButton()->toolTip().toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        // Sending and answering are waited for one after the other, so a failure tells whether
        // Return did not send or the turn did not end.
        ASSERT_TRUE(waitFor([&] { return transcript().contains(question); }))
            << "Return did not send; the field holds \"" << field->toPlainText().toStdString()
            << "\"; shown: " << shownTexts().toStdString();
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(imageAnswer); }))
            << "the turn with the picture did not finish; messages: " << transcript().toStdString()
            << "; model requests: " << model.requests().toStdString();
        AiComposerChipPillWidget* pill = nullptr;
        // Only pills inside the user's messages are looked at. The composer shows attachments with
        // the same kind of pill, and one of those would not prove that the picture was sent with
        // the message.
        ASSERT_TRUE(waitFor([&] {
            pill = nullptr;
            for (AiUserMessageContent* message : panel->findChildren<AiUserMessageContent*>())
                for (AiComposerChipPillWidget* each : message->findChildren<AiComposerChipPillWidget*>())
                    if (each->isVisible() && each->label() == QStringLiteral("square.png"))
                        pill = each;
            return pill != nullptr;
        })) << "the sent message shows no picture; messages: " << transcript().toStdString();
        click(pill);
        ChatAttachmentImageViewerWidget* viewer = nullptr;
        // The viewer counts once it has left its loading state, whatever came of it; the next line
        // then asks for the picture, so a failed load is reported as such and not as a missing
        // viewer.
        ASSERT_TRUE(waitFor([&] {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            viewer = route ? route->findChild<ChatAttachmentImageViewerWidget*>() : nullptr;
            return viewer && viewer->isVisible() && viewer->bodyState() != ChatAttachmentImageViewerWidget::BodyState::Loading;
        })) << "the picture opened no viewer";
        ASSERT_EQ(viewer->bodyState(), ChatAttachmentImageViewerWidget::BodyState::Image);
        EXPECT_EQ(viewer->zoomSurface()->image().size(), QSize(64, 64));
        ASSERT_TRUE(closeTopRoute()) << "the viewer stays open";
    }
}

TEST_F(TeamRoad, TheChipsShowTheTurnsUsageAndTheIndexAndAGreetingIsAnsweredWithoutTheModel)
{
    const QString answer = QStringLiteral("The layout wraps every page in the same frame.");
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{QJsonObject{
        {"text", answer}, {"usage", QJsonObject{{"prompt_tokens", 5200}, {"completion_tokens", 140}}}}}))
        << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    // The number of requests the server has seen so far, the measure by which step 4 shows that
    // the greeting caused none.
    const auto modelRequests = [&] { return QJsonDocument::fromJson(model.requests().toUtf8()).array().size(); };

    {
        SCOPED_TRACE("step 1: a new account, a new web project and an answered prompt");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@chips.example"), QStringLiteral("Team Chips")), QString());
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Explain what the layout does.")), QString());
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && transcript().contains(answer); }))
            << "the turn did not finish; model requests: " << model.requests().toStdString();
    }
    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);
    AiUsageChipHeaderSection* header = panel->findChild<AiUsageChipHeaderSection*>();
    ASSERT_NE(header, nullptr) << "the assistant shows no usage chips";
    // The argument is used for its type alone and is passed as a null pointer: with a null
    // `AiContextUsagePanel*` the function looks for such a panel in the top route and returns it
    // with that type, or null while it is not visible.
    const auto shownIn = [&](auto* unused) -> decltype(unused) {
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        auto* found = route ? route->findChild<decltype(unused)>() : nullptr;
        return found && found->isVisible() ? found : nullptr;
    };

    {
        SCOPED_TRACE("step 2: the usage chip's panel shows the turn's segments");
        AiContextUsageBarChip* chip = header->usageChip();
        // The bar has segments only after a turn has reported its usage, so this waits for the
        // figures of step 1's answer to reach the chip.
        ASSERT_TRUE(waitFor([&] { return chip->isVisible() && !chip->segmentedBar()->isEmptyTrack(); }))
            << "the usage chip shows no segments: " << chip->label().toStdString();
        click(chip);
        AiContextUsagePanel* usage = nullptr;
        ASSERT_TRUE(waitFor([&] { return (usage = shownIn(static_cast<AiContextUsagePanel*>(nullptr))) != nullptr; }))
            << "the usage chip opened no panel";
        EXPECT_FALSE(usage->bar()->bar()->stretches().isEmpty()) << "the panel's bar has no segments";
        EXPECT_GE(usage->texts().size(), 2) << usage->texts().join(u'|').toStdString();
        ASSERT_TRUE(closeTopRoute()) << "the usage panel stays open";
    }

    {
        SCOPED_TRACE("step 3: the index chip's panel shows the index's state");
        AiCodebaseIndexChip* chip = header->indexChip();
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(waitFor([&] { return chip->isVisible() && !chip->text().isEmpty(); })) << "no index chip";
        click(chip);
        AiCodebaseIndexPanel* index = nullptr;
        ASSERT_TRUE(waitFor([&] { return (index = shownIn(static_cast<AiCodebaseIndexPanel*>(nullptr))) != nullptr; }))
            << "the index chip opened no panel";
        EXPECT_FALSE(index->texts().isEmpty());
        // Chip and panel must agree on the index's state: the chip's text has to occur somewhere
        // in the panel's texts, joined by spaces.
        EXPECT_TRUE(index->texts().join(u' ').contains(chip->text())) << "the chip says " << chip->text().toStdString()
                                                                      << ", the panel " << index->texts().join(u'|').toStdString();
        ASSERT_TRUE(closeTopRoute()) << "the index panel stays open";
    }

    {
        SCOPED_TRACE("step 4: a greeting is answered at once, without a request to the model");
        // Both counts are taken just before the greeting. The script's one step is already used,
        // so a request for the greeting would show only as a higher count.
        const int before = modelRequests();
        const int messages = int(assistant.messages().size());
        QPlainTextEdit* field = panel->composerBar()->promptEditor();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("hi"));
        ASSERT_TRUE(waitFor([&] { return panel->composerBar()->sendButton()->isSendEnabled(); }));
        QTest::keyClick(field, Qt::Key_Return);
        // Two more messages are expected, the greeting and its answer, and the last one must be
        // the assistant's; with 2 before, that makes at least 4.
        ASSERT_TRUE(waitFor([&] {
            const QList<MessageModel> all = assistant.messages();
            return !assistant.anyTurnBusy() && all.size() >= messages + 2 && all.last().role == MessageRole::assistant;
        })) << "no answer to the greeting: " << transcript().toStdString();
        EXPECT_EQ(modelRequests(), before) << "the greeting went to the model: " << model.requests().toStdString();
    }

}

TEST_F(TeamRoad, OptimizeRewritesTheDraftThroughABilledCallOnceConfirmed)
{
    const QString draft = QStringLiteral("explain layout");
    const QString rewritten = QStringLiteral("Explain what app/layout.tsx renders around every page, and why.");
    road::ScriptedModelServer model;
    // The scripted answer stands in double quotes, while step 3 expects the text without them. So
    // the test also covers that quotes around the whole rewrite are taken off.
    ASSERT_TRUE(model.start(QJsonArray{QJsonObject{
        {"text", QStringLiteral("\"%1\"").arg(rewritten)},
        {"usage", QJsonObject{{"prompt_tokens", 900}, {"completion_tokens", 60}}}}}))
        << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    const ControllerAccount& account = appContainer().read(controllerAccount);
    const auto requests = [&] { return QJsonDocument::fromJson(model.requests().toUtf8()).array(); };

    {
        SCOPED_TRACE("step 1: a new account, a new web project and a draft in a new chat");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@optimize.example"), QStringLiteral("Team Optimize")),
                  QString());
        ASSERT_EQ(walk.typePromptInNewChat(draft), QString());
        // The tokens of a new account arrive some time after the sign-in. The balance kept below
        // must be the granted one, or a later drop could not be seen.
        ASSERT_TRUE(waitFor([&] { return account.tokenBalance() > 0; })) << "the new account has no tokens";
    }
    auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
    ASSERT_NE(panel, nullptr);
    QPlainTextEdit* field = panel->composerBar()->promptEditor();
    // The starting point for step 3, read before anything is confirmed.
    const auto balance = account.tokenBalance();

    {
        SCOPED_TRACE("step 2: Optimize asks first, with the charge");
        QWidget* optimize = panel->composerBar()->optimizeButton();
        ASSERT_TRUE(optimize && optimize->isVisible()) << "the composer shows no Optimize button";
        click(optimize);
        QPushButton* confirm = nullptr;
        // This dialog names its button itself, "optimize.confirm", unlike the dialogs of the kit,
        // whose button the other tests look up as "orvane.dialogConfirm".
        ASSERT_TRUE(waitFor([&] { return (confirm = dialogButton(QStringLiteral("optimize.confirm"))) != nullptr; }))
            << "Optimize asked nothing; shown: " << shownTexts().toStdString();
        // While the question is open nothing may have happened yet: no request has gone out and
        // the draft is as typed.
        EXPECT_TRUE(requests().isEmpty()) << "the model was asked before the confirmation";
        EXPECT_EQ(field->toPlainText(), draft);
        click(confirm);
    }

    {
        SCOPED_TRACE("step 3: the draft is the model's rewrite, and the call is billed");
        ASSERT_TRUE(waitFor([&] { return field->toPlainText() == rewritten; }))
            << "the draft reads \"" << field->toPlainText().toStdString() << "\"; shown: " << shownTexts().toStdString()
            << "; model requests: " << model.requests().toStdString();
        const QJsonArray seen = requests();
        // Exactly one request: the rewrite is a single call, and no turn of the chat was started
        // beside it.
        ASSERT_EQ(seen.size(), 1) << model.requests().toStdString();
        EXPECT_TRUE(seen.first().toObject().value(QStringLiteral("lastUserText")).toString().contains(draft))
            << model.requests().toStdString();
        // The charge may be booked after the text has arrived, hence the wait. Only that the
        // balance fell is checked, not by how much.
        EXPECT_TRUE(waitFor([&] { return account.tokenBalance() < balance; }))
            << "the balance stays " << account.tokenBalance();
        EXPECT_FALSE(transcript().contains(rewritten)) << "the rewrite was sent as a message";
        // The composer's text outlives the editor: the next road finds the field empty.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        EXPECT_TRUE(waitFor([&] { return field->toPlainText().isEmpty(); })) << "the field keeps its text";
    }
}

// Two chats of one project at once, against the scripted model: chat A's
// editing turn holds its stream open while chat B's editing turn runs, so B
// works in a worktree of its own (the folders of the per-chat worktrees lie
// below HOME, here a folder of the test's home). B's edits wait until the
// banner's Apply; the page both chats edited asks Keep mine or Take agent.
class TeamChatsRoad : public TeamRoad {
protected:
    // Worktrees and their records stay inside the test's home.
    class HomeInside {
    public:
        // The old value is kept for the destructor. The variable belongs to the whole process, so
        // processes started while this object lives, git among them, get the new HOME as well.
        HomeInside() : m_saved(qgetenv("HOME"))
        {
            // The new home lies inside the folder of the test's own installation and is created at
            // once, as HOME should name a folder that exists.
            m_home = QDir(qEnvironmentVariable("ORVANE_HOME")).filePath(QStringLiteral("user-home"));
            QDir().mkpath(m_home);
            qputenv("HOME", m_home.toLocal8Bit());
        }
        ~HomeInside() { qputenv("HOME", m_saved); }
        // Not to be copied: the destructor puts HOME back, and a copy going out of scope would do
        // so while the original is still in use.
        HomeInside(const HomeInside&) = delete;
        HomeInside& operator=(const HomeInside&) = delete;
        QString worktrees() const { return QDir(m_home).filePath(QStringLiteral(".orvane/worktrees")); }

    private:
        QByteArray m_saved;
        QString m_home;
    };

    AiAssistantPanelWidget* panel() const { return qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant()); }
    AiChatHeaderWidget* header() const { return panel() ? panel()->findChild<AiChatHeaderWidget*>() : nullptr; }
    ControllerAiAssistant& assistant() const { return appContainer().read(aiAssistantController); }

    // Returns a copy of the entry as it is now, or nothing when the chat has no tab. Callers check
    // for the entry before reading it and ask again on each try, since a copy does not follow
    // later changes.
    std::optional<AiChatTabStripEntry> tabEntry(const QString& chatId) const
    {
        for (const AiChatTabStripEntry& entry : assistant().chatTabStripEntries())
            if (entry.id == chatId)
                return entry;
        return std::nullopt;
    }
    // The folders below the worktrees root named after `chatId` (one per project).
    QStringList worktreeFolders(const QString& chatId) const
    {
        // The layout is root, project, chat: a chat "c1" of one project gives
        // "<root>/<project>/c1". The list is empty for a chat without a worktree and also while
        // the root does not exist. `home` must have been set before.
        QStringList found;
        for (const QFileInfo& project : QDir(home->worktrees()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo(QDir(project.filePath()).filePath(chatId)).isDir())
                found << QDir(project.filePath()).filePath(chatId);
        return found;
    }
    // What git says in the project folder (the road only reads it).
    QString gitSays(const QStringList& arguments) const
    {
        // Blocks until git has ended or the step limit is over. Only what git wrote to standard
        // output comes back, without the white space around it, so nothing printed there gives an
        // empty text.
        QProcess git;
        git.setWorkingDirectory(projectRoot());
        git.start(QStringLiteral("git"), arguments);
        git.waitForFinished(stepLimitMs);
        return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
    }
    QString agentBranches() const
    {
        // Git takes the pattern as a prefix up to a slash, so this lists the branches below
        // "orvane/agent/", one per line, and is empty when there are none.
        return gitSays({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short)"),
                        QStringLiteral("refs/heads/orvane/agent")});
    }
    int worktreesListed() const
    {
        // In this format git begins the entry of each worktree with a line "worktree <path>", and
        // the project's own folder counts as one. So 1 means that no other is left, and a project
        // with one chat's worktree gives 2.
        return int(gitSays({QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")})
                       .split(u'\n')
                       .filter(QRegularExpression(QStringLiteral("^worktree ")))
                       .size());
    }
    QString onDisk(const QString& path) const { return readText(QDir(projectRoot()).filePath(path)); }
    // Counts a request as soon as it has come in, also while its answer is still held back. The
    // test relies on this to see that chat A's turn has reached the server.
    int requestsStarted(const road::ScriptedModelServer& model) const
    {
        return int(QJsonDocument::fromJson(model.requests().toUtf8()).array().size());
    }
    // The composer's mode menu: Auto off, then the mode labelled `label`.
    QString chooseMode(const QString& label)
    {
        auto* toolbar = panel()->findChild<AiComposerToolbarWidget*>();
        if (!toolbar)
            return QStringLiteral("the composer has no toolbar");
        // A chat may be in the wanted mode already. The menu is then left closed, and there is
        // nothing to wait for.
        if (toolbar->modeSelector()->pill()->label() == label)
            return {};
        click(toolbar->modeSelector()->pill());
        const auto menuRoute = [&]() -> OrvaneModalRoute* {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            return route && route->findChild<QWidget*>(QStringLiteral("composer_mode_menu")) ? route : nullptr;
        };
        if (!waitFor([&] { return menuRoute() != nullptr; }))
            return QStringLiteral("the mode menu did not open");
        if (assistant().agentMode() == AiAgentMode::autoMode) {
            AiComposerToggleRow* autoRow = menuRoute()->findChild<AiComposerToggleRow*>();
            if (!autoRow)
                return QStringLiteral("the mode menu has no Auto");
            click(autoRow);
            if (!waitFor([&] { return assistant().agentMode() != AiAgentMode::autoMode; }))
                return QStringLiteral("Auto stays on");
        }
        AiComposerMenuRow* wanted = nullptr;
        // Searched anew on each try, as the menu may build its rows again after Auto has gone off.
        if (!waitFor([&] {
                wanted = nullptr;
                if (OrvaneModalRoute* route = menuRoute())
                    for (AiComposerMenuRow* row : route->findChildren<AiComposerMenuRow*>())
                        if (row->look().label == label && row->look().enabled && row->isVisible())
                            wanted = row;
                return wanted != nullptr;
            }))
            return QStringLiteral("no enabled %1 in the mode menu").arg(label);
        click(wanted);
        // Done when the menu has closed and the pill names the mode; the caller types or sends
        // right after this, which an open menu would hinder.
        if (!waitFor([&] { return !menuRoute() && toolbar->modeSelector()->pill()->label() == label; }))
            return QStringLiteral("the mode pill says ") + toolbar->modeSelector()->pill()->label();
        return {};
    }
    // The chat's tab clicked, `prompt` typed into its composer and sent with
    // Enter; done when the chat holds the prompt.
    QString sendInChat(const QString& chatId, const QString& prompt)
    {
        // Needs a tab for the chat in the strip, since the chat is chosen as a user would choose
        // it.
        AiChatTabWidget* tab = header() ? header()->tabStrip()->tabFor(chatId) : nullptr;
        if (!tab)
            return QStringLiteral("no tab of the chat");
        click(tab);
        // The composer belongs to the selected chat. Typing before the switch is over could put
        // the prompt into the chat that is being left.
        if (!waitFor([&] { return assistant().selectedChatId() == chatId && !assistant().isChatSwitchInProgress(); }))
            return QStringLiteral("the chat's tab did not select it");
        AiAssistantComposerBarWidget* bar = panel()->composerBar();
        QPlainTextEdit* field = bar ? bar->promptEditor() : nullptr;
        if (!field || !field->isVisible())
            return QStringLiteral("the chat shows no composer");
        click(field->viewport());
        QTest::keyClicks(field, prompt);
        if (!waitFor([&] { return bar->sendButton()->isSendEnabled(); }))
            return QStringLiteral("the send button stays off: ") + bar->sendButton()->toolTip();
        QTest::keyClick(field, Qt::Key_Return);
        // The messages read here are those of the selected chat, so finding the prompt as a user
        // message shows both that it was sent and that it went to the right chat. The answer is
        // not waited for.
        if (!waitFor([&] {
                for (const MessageModel& message : assistant().messages())
                    if (message.role == MessageRole::user && message.content.contains(prompt))
                        return true;
                return false;
            }))
            return QStringLiteral("the prompt did not reach the chat: ") + transcript();
        return {};
    }
    // The selected chat's banner button named `name` ("apply" or "discard").
    QPushButton* bannerButton(const QString& name) const
    {
        // The header has one banner, for the chat that is selected. Null therefore means that this
        // chat has no worktree to decide about, or that the button is not shown yet.
        QWidget* banner = header() ? header()->worktreeBanner() : nullptr;
        QPushButton* button = banner && banner->isVisible() ? banner->findChild<QPushButton*>(name) : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }

    // Empty until the test sets it, so that HOME changes only then. As a member of the derived
    // fixture it is destroyed before the members of the base, and HOME is back by the time those
    // are taken down.
    std::optional<HomeInside> home;
};

// The number of requests is the clock of this test. 1 is chat A's first, held at a gate; 2 and 3
// are chat B's edits and closing text; 4 is A's closing text; 5 is A's second turn, held again; 6
// and 7 are B's draft and closing text; 8 ends A. The waits for 1, 3, 4, 5, 7 and 8 follow from
// this, so a step added to the script moves all numbers after it.
TEST_F(TeamChatsRoad, TwoChatsEditAtOnceTheSecondInItsOwnWorktreeAppliedWithAConflict)
{
    QTemporaryDir gates;
    const QString firstGate = gates.filePath(QStringLiteral("chat-a-may-finish"));
    // A second name is needed because the first gate stays open once its mark is there, and would
    // not hold chat A's second turn.
    const QString secondGate = gates.filePath(QStringLiteral("chat-a-may-finish-again"));
    // Both chats replace this same line, each putting its own comment in front of it. That is what
    // makes the page conflict when chat B's work is applied on top of chat A's.
    const QString marker = QStringLiteral("export default function HomePage()");
    const QString lineOfA = QStringLiteral("// chat A was here\n");
    const QString lineOfB = QStringLiteral("// chat B was here\n");
    const QString notes = QStringLiteral("app/team-notes.md");
    const QString notesText = QStringLiteral("# Notes of chat B\n");
    const QString draft = QStringLiteral("app/draft-of-b.md");
    // The replacement is the new line followed by the marker itself, so the edit inserts a line
    // and the marker stays in the page.
    const auto edit = [&](const QString& line) {
        return QJsonObject{{"name", "edit"},
                           {"arguments", QJsonObject{{"path", page}, {"old_string", marker}, {"new_string", line + marker}}}};
    };
    const auto write = [](const QString& path, const QString& content) {
        return QJsonObject{{"name", "write"}, {"arguments", QJsonObject{{"path", path}, {"content", content}}}};
    };
    const QJsonObject usage{{"prompt_tokens", 700}, {"completion_tokens", 20}};
    // The steps are taken in the order the requests come: A's first request
    // holds until its gate opens, B's two requests come meanwhile.
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"text", "Chat A marks the page."}, {"holdUntil", firstGate}, {"toolCalls", QJsonArray{edit(lineOfA)}},
                    {"usage", usage}},
        QJsonObject{{"toolCalls", QJsonArray{edit(lineOfB), write(notes, notesText)}}, {"usage", usage}},
        QJsonObject{{"text", "Chat B wrote the notes."}, {"usage", usage}},
        QJsonObject{{"text", "Chat A marked the page."}, {"usage", usage}},
        QJsonObject{{"text", "Chat A looks again."}, {"holdUntil", secondGate},
                    {"toolCalls", QJsonArray{QJsonObject{{"name", "read"}, {"arguments", QJsonObject{{"path", page}}}}}},
                    {"usage", usage}},
        QJsonObject{{"toolCalls", QJsonArray{write(draft, QStringLiteral("a draft\n"))}}, {"usage", usage}},
        QJsonObject{{"text", "Chat B drafted."}, {"usage", usage}},
        QJsonObject{{"text", "Chat A is done."}, {"usage", usage}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    const auto requests = [&] { return model.requests().toStdString(); };

    QString pageBefore;
    QString pageOfA;
    {
        SCOPED_TRACE("step 1: a new account, a new web project saved as a version");
        ASSERT_EQ(startInANewProject(QStringLiteral("grace@chats.example"), QStringLiteral("Team Chats")), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        ASSERT_EQ(typeAtTop(QStringLiteral("// the team's page\n")), QString());
        ProjectCloudSyncDialogWidget* dialog = nullptr;
        ASSERT_EQ(saveVersion(dialog), QString());
        ASSERT_EQ(closeSaveDialog(dialog), QString());
        pageBefore = pageOnDisk();
        // Without the marker the replacement below would change nothing, and the page expected
        // after chat A's edit would be the same as the one before it.
        ASSERT_TRUE(pageBefore.contains(marker)) << pageBefore.toStdString();
        // The expected result is worked out here rather than read from disk later, so steps 3, 4
        // and 5 compare the file with something the program did not produce. `replace` changes the
        // text it is called on, hence the copy.
        pageOfA = QString(pageBefore).replace(marker, lineOfA + marker);
        // Set before the first chat starts, since worktrees made from now on belong below this
        // home. The project itself was made under the old one.
        home.emplace();
    }

    QString chatA;
    QString chatB;
    {
        SCOPED_TRACE("step 2: chat A's editing turn streams; chat B's editing turn starts meanwhile in a worktree of its own");
        ASSERT_EQ(walk.typePromptInNewChat(QStringLiteral("Mark the page as chat A's.")), QString());
        ASSERT_EQ(chooseMode(QStringLiteral("Agent")), QString());
        ASSERT_EQ(walk.sendTypedPrompt(), QString());
        chatA = assistant().selectedChatId().value_or(QString());
        ASSERT_FALSE(chatA.isEmpty());
        // Chat B may start only after chat A's request has come in: the script hands out its steps
        // in the order of arrival, and an earlier request of B would get A's step.
        ASSERT_TRUE(waitFor([&] { return requestsStarted(model) == 1 && assistant().isChatSessionBusy(chatA); }))
            << "chat A's turn did not reach the model: " << requests();

        ASSERT_EQ(walk.typePromptInNewChat(QStringLiteral("Write the team notes as chat B.")), QString());
        ASSERT_EQ(chooseMode(QStringLiteral("Agent")), QString());
        ASSERT_EQ(walk.sendTypedPrompt(), QString());
        chatB = assistant().selectedChatId().value_or(QString());
        ASSERT_FALSE(chatB.isEmpty());
        ASSERT_NE(chatB, chatA);
        // Three requests in all: A's held one and B's two. B's turn is complete while A's still
        // waits at its gate.
        ASSERT_TRUE(waitFor([&] { return !assistant().isChatSessionBusy(chatB) && requestsStarted(model) == 3; }))
            << "chat B's turn did not finish; model requests: " << requests() << "; messages: " << transcript().toStdString();
        EXPECT_TRUE(transcript().contains(QStringLiteral("Chat B wrote the notes."))) << transcript().toStdString();
        // Asserted and not just expected, because the rest has meaning only if both turns
        // overlapped. Otherwise chat B would have had no reason for a worktree of its own.
        ASSERT_TRUE(assistant().isChatSessionBusy(chatA)) << "chat A ended before chat B: " << requests();

        // The new worktree's set-up runs the project's commands only when the
        // user allows them; here the user does not.
        QPushButton* deny = nullptr;
        // The answer is "Don't run", so no command of the project is started by the set-up. The
        // question must be gone before the banner under it can be used.
        ASSERT_TRUE(waitFor([&] { return (deny = dialogButton(QStringLiteral("worktreeSetup.deny"))) != nullptr; }))
            << "the worktree's set-up did not ask; shown: " << shownTexts().toStdString();
        EXPECT_EQ(deny->text(), QStringLiteral("Don't run"));
        click(deny);
        ASSERT_TRUE(waitFor([&] { return dialogButton(QStringLiteral("worktreeSetup.deny")) == nullptr; }))
            << "the set-up question stays";

        // B's edits are in its worktree, not in the project.
        const QStringList folders = worktreeFolders(chatB);
        ASSERT_EQ(folders.size(), 1) << "no worktree of chat B below " << home->worktrees().toStdString();
        // In the worktree are both of chat B's results, the new file and the page with B's line;
        // the project folder has neither. The page there is still the one from step 1, as chat A's
        // edit is held back too.
        EXPECT_EQ(readText(QDir(folders.first()).filePath(notes)), notesText);
        EXPECT_TRUE(readText(QDir(folders.first()).filePath(page)).contains(lineOfB + marker));
        EXPECT_FALSE(QFileInfo::exists(QDir(projectRoot()).filePath(notes))) << "chat B wrote into the project";
        EXPECT_EQ(pageOnDisk(), pageBefore) << "chat B's edit reached the project's page";
        EXPECT_TRUE(worktreeFolders(chatA).isEmpty()) << "chat A, the first editing turn, got a worktree";
        ASSERT_TRUE(tabEntry(chatB) && tabEntry(chatB)->isIsolated) << "chat B's tab does not show it isolated";
        EXPECT_TRUE(tabEntry(chatA) && !tabEntry(chatA)->isIsolated) << "chat A's tab shows it isolated";
        ASSERT_TRUE(waitFor([&] { return bannerButton(QStringLiteral("apply")) != nullptr; }))
            << "chat B shows no Apply; shown: " << shownTexts().toStdString();
    }

    {
        SCOPED_TRACE("step 3: chat A finishes and its edit lands in the project folder");
        // The server holds its answer until this very path exists, and `tell` takes the folder and
        // the name separately, so the name is cut from the gate's path to keep the two the same.
        tell(gates.path(), QFileInfo(firstGate).fileName());
        // The fourth request is the one in which chat A returns the result of its edit; after its
        // answer no turn is left running.
        ASSERT_TRUE(waitFor([&] { return !assistant().anyTurnBusy() && requestsStarted(model) == 4; }))
            << "chat A's turn did not finish; model requests: " << requests();
        ASSERT_TRUE(waitFor([&] { return pageOnDisk() == pageOfA; }))
            << "chat A's edit is not on disk: " << pageOnDisk().left(200).toStdString();
        EXPECT_TRUE(worktreeFolders(chatA).isEmpty());
    }

    {
        SCOPED_TRACE("step 4: Apply on chat B: the page both edited conflicts; Keep mine takes B's other file, keeps A's page");
        // Chat B is still the selected chat, so the banner and its Apply are B's although chat A
        // was the last to finish.
        QPushButton* apply = bannerButton(QStringLiteral("apply"));
        ASSERT_NE(apply, nullptr) << "chat B's banner went; shown: " << shownTexts().toStdString();
        click(apply);
        QPushButton* keep = nullptr;
        ASSERT_TRUE(waitFor([&] { return (keep = dialogButton(QStringLiteral("worktreeConflict.keepMine"))) != nullptr; }))
            << "no conflict dialog; shown: " << shownTexts().toStdString();
        EXPECT_EQ(keep->text(), QStringLiteral("Keep mine"));
        // Looked up to see that the choice is a real one; it is not pressed.
        QPushButton* take = dialogButton(QStringLiteral("worktreeConflict.takeAgent"));
        ASSERT_NE(take, nullptr) << "the conflict dialog offers no Take agent";
        EXPECT_EQ(take->text(), QStringLiteral("Take agent"));
        // The page must be the only entry. Chat B's notes do not exist in the project, so they
        // conflict with nothing and are not asked about.
        QStringList listed;
        for (QLabel* label : OrvaneModalRoute::topOf(&window)->findChildren<QLabel*>(QStringLiteral("worktreeConflict.path")))
            listed << label->text();
        EXPECT_EQ(listed, QStringList{page}) << "the conflicting files listed: " << listed.join(u',').toStdString();
        // Nothing is applied while the user chooses.
        EXPECT_FALSE(QFileInfo::exists(QDir(projectRoot()).filePath(notes)));
        click(keep);
        // "Keep mine" decides about the conflicting page alone: the notes still come over from the
        // worktree, while the page stays as chat A left it.
        ASSERT_TRUE(waitFor([&] { return onDisk(notes) == notesText && bannerButton(QStringLiteral("apply")) == nullptr; }))
            << "chat B's notes were not applied; shown: " << shownTexts().toStdString();
        EXPECT_EQ(pageOnDisk(), pageOfA) << "Keep mine lost chat A's page";
        // Applied, the worktree is gone with its branch.
        EXPECT_TRUE(worktreeFolders(chatB).isEmpty());
        EXPECT_EQ(agentBranches(), QString());
        // Just the project's own folder is left, which git counts as a worktree too.
        EXPECT_EQ(worktreesListed(), 1);
        EXPECT_TRUE(waitFor([&] { return tabEntry(chatB) && !tabEntry(chatB)->isIsolated; }))
            << "chat B's tab still shows it isolated";
    }

    {
        SCOPED_TRACE("step 5: both chats at once again; chat B's new worktree is discarded and leaves nothing behind");
        ASSERT_EQ(sendInChat(chatA, QStringLiteral("Look at the page again.")), QString());
        // The same order as in step 2: chat B's prompt follows only once chat A's request, the
        // fifth, waits at the second gate.
        ASSERT_TRUE(waitFor([&] { return requestsStarted(model) == 5 && assistant().isChatSessionBusy(chatA); }))
            << "chat A's second turn did not reach the model: " << requests();
        ASSERT_EQ(sendInChat(chatB, QStringLiteral("Draft something as chat B.")), QString());
        ASSERT_TRUE(waitFor([&] { return !assistant().isChatSessionBusy(chatB) && requestsStarted(model) == 7; }))
            << "chat B's second turn did not finish; model requests: " << requests();
        // Step 4 saw the first worktree removed, so the one found here was made for this turn.
        ASSERT_EQ(worktreeFolders(chatB).size(), 1) << "chat B's second turn got no worktree";
        tell(gates.path(), QFileInfo(secondGate).fileName());
        // Chat A's second turn only reads the page, so when it ends the project must look just as
        // after step 4, whatever chat B did meanwhile.
        ASSERT_TRUE(waitFor([&] { return !assistant().anyTurnBusy() && requestsStarted(model) == 8; }))
            << "chat A's second turn did not finish; model requests: " << requests();
        QPushButton* discard = nullptr;
        ASSERT_TRUE(waitFor([&] { return (discard = bannerButton(QStringLiteral("discard"))) != nullptr; }))
            << "chat B shows no Discard; shown: " << shownTexts().toStdString();
        click(discard);
        // The banner goes and the folder goes, and the two need not happen at the same moment, so
        // the wait asks for both before git is questioned about the rest.
        ASSERT_TRUE(waitFor([&] { return bannerButton(QStringLiteral("discard")) == nullptr && worktreeFolders(chatB).isEmpty(); }))
            << "chat B's worktree stays; shown: " << shownTexts().toStdString();
        EXPECT_EQ(agentBranches(), QString()) << "the discarded worktree's branch stays";
        EXPECT_EQ(worktreesListed(), 1) << "git still lists the discarded worktree";
        // The draft was written in the worktree alone. Its absence here, together with the missing
        // branch and the single listed worktree, is what "nothing left behind" means.
        EXPECT_FALSE(QFileInfo::exists(QDir(projectRoot()).filePath(draft))) << "the discarded draft reached the project";
        EXPECT_TRUE(waitFor([&] { return tabEntry(chatB) && !tabEntry(chatB)->isIsolated; }));
        // Both chats' applied edits stay.
        EXPECT_EQ(pageOnDisk(), pageOfA);
        EXPECT_EQ(onDisk(notes), notesText);
    }
}

} // namespace
