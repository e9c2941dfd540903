#include "widgets/popup/local_account_chooser_dialog.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;

TEST(LocalAccountChooserDialog, AKnownAccountOrAValidNewAddressIsChosen)
{
    const QList<GoogleAccountCandidate> known = {{"ann@example.com", "Ann"}, {"bob@example.com", ""}};
    {
        LocalAccountChooserDialog dialog(known);
        const QList<QPushButton*> accounts = dialog.findChildren<QPushButton*>("knownAccount");
        ASSERT_EQ(accounts.size(), 2);
        EXPECT_EQ(accounts.at(1)->text(), "bob@example.com\nbob@example.com");
        accounts.at(0)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(dialog.choice());
        EXPECT_EQ(dialog.choice()->email, "ann@example.com");
        EXPECT_EQ(dialog.choice()->displayName, "Ann");
    }
    {
        LocalAccountChooserDialog dialog({});
        dialog.emailField()->setText("not an address");
        dialog.continueButton()->click();
        EXPECT_FALSE(dialog.choice());
        EXPECT_FALSE(dialog.errorLabel()->isHidden());
        EXPECT_EQ(dialog.errorLabel()->text(), "Enter a valid e-mail address.");

        dialog.emailField()->setText("  Cy@Example.com ");
        dialog.nameField()->setText(" Cy ");
        dialog.continueButton()->click();
        ASSERT_TRUE(dialog.choice());
        EXPECT_EQ(dialog.choice()->email, "Cy@Example.com"); // normalised by the account registry
        EXPECT_EQ(dialog.choice()->displayName, "Cy");
    }
}

TEST(LocalAccountChooserDialog, ClosingChoosesNothing)
{
    std::optional<std::optional<GoogleAccountChoice>> answer;
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<LocalAccountChooserDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
    });
    answer = runTask(LocalAccountChooserDialog::choose(nullptr, {{"ann@example.com", "Ann"}}));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

} // namespace
