// The dialog-backed chooser: the dialog it shows for a request and what it
// answers when the dialog is accepted or cancelled.

#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = NativeChooserRequest::Kind;

QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

struct Shown {
    explicit Shown(NativeChooserRequest request)
    {
        running = run(std::move(request));
        drainEvents();
        dialog = openDialog();
    }
    QCoro::Task<void> run(NativeChooserRequest request)
    {
        QCoro::Task<std::optional<QStringList>> choosing = chooser.choose(std::move(request));
        answer = co_await choosing;
    }
    void settle()
    {
        for (int i = 0; i < 50 && !answer; ++i)
            drainEvents(1);
    }

    FileDialogChooser chooser;
    std::optional<std::optional<QStringList>> answer;
    QCoro::Task<void> running;
    QFileDialog* dialog = nullptr;
};

TEST(FileDialogChooser, ShowsTheRequestAndAnswersTheChosenPath)
{
    QTemporaryDir folder;
    const QString icon = folder.filePath("icon.png");
    ASSERT_TRUE(QFile(icon).open(QIODevice::WriteOnly));

    Shown image({Kind::openFile, "Choose \"app\" icon", {"png", "jpg"}, {}});
    ASSERT_NE(image.dialog, nullptr);
    EXPECT_EQ(image.dialog->windowTitle(), "Choose \"app\" icon");
    EXPECT_EQ(image.dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(image.dialog->nameFilters(), QStringList{"Supported files (*.png *.jpg)"});
    EXPECT_TRUE(image.dialog->isModal());
    // As the user types it into the file name field.
    auto* nameField = image.dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameField, nullptr);
    nameField->setText(icon);
    static_cast<QDialog*>(image.dialog)->accept(); // the file dialog's own accept, which takes the selection
    image.settle();
    ASSERT_TRUE(image.answer.has_value());
    EXPECT_EQ(*image.answer, std::optional<QStringList>(QStringList{icon}));
    EXPECT_EQ(openDialog(), nullptr) << "the dialog is gone with the answer";

    Shown save({Kind::saveFile, "Save Orvane Rezidez installer", {}, "orvane-1.2.0.tar.xz"});
    ASSERT_NE(save.dialog, nullptr);
    EXPECT_EQ(save.dialog->acceptMode(), QFileDialog::AcceptSave);
    save.dialog->reject();
    save.settle();
    ASSERT_TRUE(save.answer.has_value());
    EXPECT_EQ(*save.answer, std::nullopt) << "cancelled";

    Shown folderChooser({Kind::folder, "Select project folder", {}, {}});
    ASSERT_NE(folderChooser.dialog, nullptr);
    EXPECT_EQ(folderChooser.dialog->fileMode(), QFileDialog::Directory);
    folderChooser.dialog->reject();
    folderChooser.settle();
}

} // namespace
