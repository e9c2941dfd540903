// The editor's colour picker dialog, driven as a user would.

#include "widgets/scrivel/color_picker_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Matches the label exactly and takes the first hit, so a caption carrying an ampersand mnemonic
// would not be found. Returns null when nothing matches, which is why callers assert before
// clicking.
QPushButton* buttonNamed(QColorDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(ScrivelColorPickerDialog, CancelChangesNothingAndApplyHandsOnTheChosenColour)
{
    QWidget parent;
    parent.show();
    ScrivelColorPickerDialog picker(&parent);
    QList<QColor> applied;

    // The callback appends to the local list by reference, so an empty list after closing shows
    // that it did not run.
    picker.pickColor(QColor::fromRgba(0xFFFF0000u), [&applied](QColor chosen) { applied.append(chosen); });
    QColorDialog* dialog = picker.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Pick a color");
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), QColor::fromRgba(0xFFFF0000u));
    // Differs from the start colour in alpha, red and green, so a result that kept the old value
    // or dropped the transparency would show.
    dialog->setCurrentColor(QColor::fromRgba(0x8000FF00u));
    QPushButton* cancel = buttonNamed(dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Lets work queued by the click run before the list is checked.
    QApplication::processEvents();
    EXPECT_TRUE(applied.isEmpty());

    picker.pickColor(QColor::fromRgba(0xFFFF0000u), [&applied](QColor chosen) { applied.append(chosen); });
    // Fetched again after the second request, because the pointer from the first round belongs to
    // a dialog that was cancelled.
    dialog = picker.openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor::fromRgba(0x8000FF00u));
    QPushButton* apply = buttonNamed(dialog, "Apply");
    ASSERT_NE(apply, nullptr);
    QTest::mouseClick(apply, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].rgba(), 0x8000FF00u);
}
