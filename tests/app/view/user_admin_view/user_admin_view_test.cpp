// The user administration screen and its two dialogs over the directory
// controller with recorded neighbours: access, the own row, ban rights, the
// counts, the empty states, the ban confirmation, and the dialogs'
// validation, messages and what they keep.

#include "view/user_admin_view/user_admin_view.h"

#include "controller/user_admin_controller/controller_user_admin.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/user_admin_view/user_admin_dialogs.h"
#include "widgets/user_admin_view/user_admin_user_tile.h"
#include "infra/theme_helper/theme_helper.h"

#include "support/coro_test.h"
#include "support/message_capture.h"
#include "support/sales_screen_fakes.h"
#include "support/user_admin_fakes.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The fixture signs in an admin over four stored accounts. The session and backend fakes are
// shared with the controller, so a test steers it by changing those fakes and then loading or
// settling, without reaching into the controller itself.
class UserAdminViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests depend on this order. The controller's users() keeps it, so index 2 is keyed and
        // index 3 is plain, while the view's tiles come out as keyed, me, plain, root. An index
        // into one list therefore does not fit the other.
        backend->documents = QList<QVariantMap>{
            userAdminAccount("me", "admin", {{"tokenBalance", 2500000}}),
            userAdminAccount("root", "superadmin"),
            userAdminAccount("keyed", "member", {{"personalCursorApiKey", "key_abcdefghijklmnopqrstu"},
                                                  {"isBanned", true}}),
            userAdminAccount("plain", "sales", {{"tokenBalance", 1234567}}),
        };
        signInAs("me", "admin");
    }
    void signInAs(const QString& uid, const QString& role)
    {
        // One model goes to both places, and the session gets it first, so whatever reacts to the
        // account push already finds the same user in the session.
        const UserModel user = UserModel::fromDirectoryMap(userAdminAccount(uid, role), backend->network);
        session->user = user;
        account.push(user);
    }
    // Answers every question with `answer` and notes its title.
    class AskingNeighbours final : public UserAdminView::Neighbours {
    public:
        // Holds a reference to the fixture, which outlives the view that keeps these neighbours.
        explicit AskingNeighbours(UserAdminViewTest& test) : m_test(test) {}
        QCoro::Task<bool> confirm(QWidget*, QString title, QString, QString, bool) override
        {
            m_test.asked << title;
            // The answer is read when the question is put, so a test can change it between two
            // calls on the same view.
            co_return m_test.answer;
        }

    private:
        UserAdminViewTest& m_test;
    };
    // Each call makes a new object, but the questions and the answer live in the fixture, so two
    // views in one test share them.
    std::shared_ptr<UserAdminView::Neighbours> neighbours() { return std::make_shared<AskingNeighbours>(*this); }
    void settle()
    {
        // Handling one event can queue further work, such as a resumed coroutine or a rebuilt
        // list, so a few passes are made. The count is fixed and no condition is waited for.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // An index out of range gives a null pointer here. Callers use the result directly, so they
    // first need a settled view with enough rows.
    UserAdminUserTileWidget* tileOf(UserAdminView& view, int index) { return view.tiles().value(index); }

    std::shared_ptr<FakeUserAdminSession> session = std::make_shared<FakeUserAdminSession>();
    std::shared_ptr<FakeUserAdminBackend> backend = std::make_shared<FakeUserAdminBackend>();
    // Built from the two fakes above, so it has to stay declared after them: members are
    // initialised in the order of declaration.
    ControllerUserAdmin admin{{session, backend}};
    FakeSignedInUser account;
    FixedBackSource back;
    QStringList asked;
    bool answer = true;
};

} // namespace

TEST_F(UserAdminViewTest, OthersSeeNotAllowedAndNothingIsRead)
{
    // Replaces the admin from SetUp before the view exists, so the view meets nobody but a member.
    // The read count then shows that the refusal comes before any fetch, not after one.
    signInAs("m", "member");
    UserAdminView view(admin, account, back, neighbours());
    view.show();
    settle();
    EXPECT_EQ(view.state(), "not-allowed");
    EXPECT_EQ(backend->reads, 0);
}

TEST_F(UserAdminViewTest, TheOwnRowHasNoBanButtonAndAdminsDoNotBanSuperAdmins)
{
    admin.setQuery("left from an earlier visit");
    UserAdminView view(admin, account, back, neighbours());
    EXPECT_EQ(admin.query(), QString()) << "the kept query is cleared with the empty field";
    view.show();
    settle();
    ASSERT_EQ(view.listState(), "rows");
    EXPECT_EQ(view.countLabel(), "4 users");
    QStringList names;
    // A row is written as its chips joined by bars, with " ban" added when the tile has a ban
    // button. This checks order, chips and ban rights in one comparison.
    for (UserAdminUserTileWidget* tile : view.tiles())
        names << tile->chipTexts().join('|') + (tile->banButton() ? " ban" : "");
    // The 25-character key is shortened to its first ten and last eight characters, leaving out
    // the seven from g to m. The two rows without a ban button are the admin's own and the super
    // admin's.
    EXPECT_EQ(names, (QStringList{"Member|Banned|key_abcdef\u2026nopqrstu ban", "You|Admin|No key",
                                  "Sales|No key ban", "Super admin|No key"}));
    EXPECT_EQ(tileOf(view, 0)->tone(), "banned") << "a ban outweighs the key's green";
    EXPECT_EQ(tileOf(view, 1)->tokenButton()->text(), "2.5M");

    // The view stays open while the account changes, so the rows must follow the push. Row 3 is
    // now the signed-in user's own row, and row 1 belongs to somebody else.
    signInAs("root", "superadmin");
    settle();
    EXPECT_TRUE(tileOf(view, 1)->banButton()) << "a super admin bans an admin";
    EXPECT_FALSE(tileOf(view, 3)->banButton()) << "but not themselves";
}

TEST_F(UserAdminViewTest, CountsFiltersAndEmptyStates)
{
    UserAdminView view(admin, account, back, neighbours());
    view.show();
    settle();
    admin.setKeyFilter(UserAdminKeyFilter::withKey);
    settle();
    // One of the four accounts has a key. The chips below still count 4, 1 and 3, so choosing a
    // filter does not change their numbers.
    EXPECT_EQ(view.countLabel(), "1 of 4");
    EXPECT_EQ(view.chipTexts(), (QStringList{"All · 4", "With key · 1", "Without key · 3"}));
    admin.setQuery("nobody at all");
    settle();
    EXPECT_EQ(view.emptyTitle(), "No matching users");
    // Unlike the key filter, the search does narrow the chip counts.
    EXPECT_EQ(view.chipTexts().first(), "All · 0");
    // The search is cleared so that the next empty list is due to the key filter alone: the one
    // account left has a key, and the filter asks for those without.
    admin.setQuery(QString());
    admin.setKeyFilter(UserAdminKeyFilter::withoutKey);
    backend->documents = QList<QVariantMap>{userAdminAccount("keyed", "member", {{"personalCursorApiKey", "k"}})};
    runTask(admin.loadUsers(true));
    settle();
    EXPECT_EQ(view.emptyTitle(), "Everyone has a key");

    // A second controller has no rows from an earlier load, so a failed read has nothing to fall
    // back on. It is declared before its view and so outlives it.
    ControllerUserAdmin fresh{{session, backend}};
    // No list at all stands for a failed read, which differs from an empty list.
    backend->documents.reset();
    UserAdminView failing(fresh, account, back, neighbours());
    runTask(fresh.loadUsers());
    settle();
    EXPECT_EQ(failing.listState(), "error");
    EXPECT_EQ(failing.emptyTitle(), "Could not load users");
}

TEST_F(UserAdminViewTest, ABanIsConfirmedFirstAndCancellingChangesNothing)
{
    UserAdminView view(admin, account, back, neighbours());
    view.show();
    settle();
    // A copy of the keyed account, taken while it is banned. Both calls below get this same state,
    // so both ask about lifting the ban, whatever the controller's list holds by then.
    const UserModel banned = admin.users().at(2);
    answer = false;
    runTask(view.confirmBan(banned));
    // Compared before the second call, which adds its own title to the list.
    EXPECT_EQ(asked, QStringList{"Unban keyed?"});
    EXPECT_TRUE(backend->calls.isEmpty());
    answer = true;
    runTask(view.confirmBan(banned));
    settle();
    // The recorded 0 is the new ban state: the ban is lifted. The row then offers the opposite
    // action.
    EXPECT_EQ(backend->calls, QStringList{"ban keyed 0"});
    EXPECT_EQ(tileOf(view, 0)->banButton()->text(), "Ban");
}

TEST_F(UserAdminViewTest, TheTokenDialogValidatesAndKeepsTheModeAndTheNote)
{
    runTask(admin.loadUsers());
    UserAdminTokenDialog dialog(admin, admin.users().at(3));
    EXPECT_EQ(dialog.currentBalanceText(), "1 234 567 tokens");
    // The amount field is still empty here, which is refused with the same message as a number
    // that cannot be read.
    runTask(dialog.save());
    EXPECT_EQ(dialog.message(), QStringLiteral("Enter a whole number of tokens."));
    // Twenty nines exceed even an unsigned 64-bit number, whose largest value is
    // 18446744073709551615. The input must be refused, not wrapped or cut to some other amount.
    dialog.amountField()->setText("99999999999999999999");
    runTask(dialog.save());
    EXPECT_EQ(dialog.message(), QStringLiteral("Enter a whole number of tokens."));
    EXPECT_TRUE(backend->calls.isEmpty());
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Enter a whole number of tokens.")) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), ThemeHelper::danger.toQColor());
        }
    }

    dialog.selectMode(UserAdminTokenMode::subtract);
    EXPECT_EQ(dialog.explanation(), "Remove this many tokens. The balance cannot go below zero.");
    dialog.selectMode(UserAdminTokenMode::set);
    // Zero is a valid amount when the balance is set, so an account can be emptied this way.
    dialog.amountField()->setText("0");
    dialog.noteField()->setText(" reset ");
    // The backend's reply carries the new balance, and the dialog shows 0 tokens afterwards in
    // place of the 1 234 567 it opened with.
    backend->reply = QVariantMap{{"tokenBalance", 0}};
    runTask(dialog.save());
    // The note is sent without its outer spaces, while the field below keeps them as typed.
    EXPECT_EQ(backend->calls.last(), "balance plain set 0 reset");
    EXPECT_TRUE(dialog.success());
    EXPECT_EQ(dialog.message(), QStringLiteral("Token balance updated."));
    // The success reads in the success colour, the refusals above in the error one.
    const auto messageColour = [&dialog](const QString& text) -> std::optional<QColor> {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == text && !label->isHidden())
                return label->palette().color(QPalette::WindowText);
        return std::nullopt;
    };
    EXPECT_EQ(messageColour(QStringLiteral("Token balance updated.")), OrvanePalette::success.toQColor());
    EXPECT_EQ(dialog.currentBalanceText(), "0 tokens");
    // After a success the amount is emptied, so a second press cannot repeat the change, while the
    // mode and the note stay for the next one.
    EXPECT_TRUE(dialog.amountField()->text().isEmpty());
    EXPECT_EQ(dialog.noteField()->text(), " reset ");
    EXPECT_EQ(dialog.mode(), UserAdminTokenMode::set);
}

TEST_F(UserAdminViewTest, ThePageAndItsKeyDialogSayWhatTheKeyIsAndWhereUsersSetTheirOwn)
{
    QStringList shown;
    // Gathers label texts, tooltips and accessible names from the descendants of a widget, not
    // from the widget itself. The list keeps growing over the page, the key dialog and the empty
    // list, so the last loop checks the wording of all three.
    const auto collect = [&shown](const QWidget& root) {
        for (const QWidget* widget : root.findChildren<QWidget*>()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                shown << label->text();
            shown << widget->toolTip() << widget->accessibleName();
        }
    };
    UserAdminView view(admin, account, back, neighbours());
    view.show();
    settle();
    ASSERT_EQ(view.listState(), "rows");
    collect(view);
    // Both wordings appear because the rows include one account with a key and three without.
    EXPECT_TRUE(shown.contains(QStringLiteral("Replace model endpoint key")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Assign model endpoint key")));
    UserAdminCursorKeyDialog dialog(admin, admin.users().at(2));
    dialog.show();
    settle();
    collect(dialog);
    // Nobody holds a key: the With key list says how to get one there.
    backend->documents = QList<QVariantMap>{userAdminAccount("plain", "sales")};
    runTask(admin.loadUsers(true));
    admin.setKeyFilter(UserAdminKeyFilter::withKey);
    settle();
    ASSERT_EQ(view.listState(), "empty");
    collect(view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Assign model endpoint keys, adjust token balances, and ban accounts. "
                                              "A user without an assigned key can save their own in Settings.")))
        << shown.join(" / ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Assign a model endpoint key from Without key to see them here.")));
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("Cursor"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("cannot paste"))) << text.toStdString();
    }
}

TEST_F(UserAdminViewTest, TheKeyDialogShowsTheKeyAsOpenedAndNeverLogsIt)
{
    runTask(admin.loadUsers());
    // Starts before the dialog is made, so messages from its construction on are captured as well.
    MessageCapture capture;
    UserAdminCursorKeyDialog dialog(admin, admin.users().at(2));
    EXPECT_TRUE(dialog.offersRemoval());
    EXPECT_EQ(dialog.currentKeyText(), "key_abcdef\u2026nopqrstu");
    // Spaces alone count as no key, and nothing is written.
    dialog.keyField()->setText("   ");
    runTask(dialog.save());
    EXPECT_EQ(dialog.message(), QStringLiteral("Paste a model endpoint key."));
    EXPECT_TRUE(backend->merges.isEmpty());

    const QString key = QStringLiteral("key_new_secret_value_0123456789");
    dialog.keyField()->setText("  " + key + "  ");
    EXPECT_TRUE(dialog.obscured());
    runTask(dialog.save());
    // The stored key has lost the spaces around it, which easily come along when pasting.
    EXPECT_EQ(backend->merges.last().second.value("personalCursorApiKey"), QVariant(key));
    EXPECT_EQ(dialog.message(), QStringLiteral("Saved. This user will use the assigned key."));
    EXPECT_TRUE(dialog.keyField()->text().isEmpty());
    EXPECT_EQ(dialog.currentKeyText(), "key_abcdef\u2026nopqrstu") << "the state from the dialog's opening";

    bool confirmAsked = false;
    // Stands in for the removal question and declines it. The flag proves that the question was
    // really put, since a clear() that did nothing would leave the same state.
    dialog.setConfirm([&](QWidget*) -> QCoro::Task<bool> {
        confirmAsked = true;
        co_return false;
    });
    const std::optional<QString> before = dialog.message();
    runTask(dialog.clear());
    EXPECT_TRUE(confirmAsked);
    EXPECT_EQ(dialog.message(), before) << "a cancelled removal changes nothing";
    // The one write is the save from before.
    EXPECT_EQ(backend->merges.size(), 1);
    for (const QString& line : capture.messages())
        EXPECT_FALSE(line.contains(key));

    UserAdminCursorKeyDialog keyless(admin, admin.users().at(3));
    EXPECT_FALSE(keyless.offersRemoval());
    EXPECT_EQ(keyless.currentKeyText(), "No key assigned");
}
