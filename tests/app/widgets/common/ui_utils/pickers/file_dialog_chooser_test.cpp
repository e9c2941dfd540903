// The dialog-backed chooser: the dialog it shows for a request, what it
// answers when the dialog is accepted or cancelled, and how its file list
// fits inside the program's window.

#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using Kind = NativeChooserRequest::Kind;

// Finds the dialog by searching the application's top-level widgets for a visible QFileDialog,
// because the chooser hands out no pointer to it. The first match wins, so a test keeps one dialog
// open at a time; null means that none is showing.
QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// One request in flight: construction starts the chooser and picks up the dialog it shows, the
// test then accepts or rejects that dialog, and settle() waits for the answer. The coroutine
// writes through `this`, so an object must stay where it was built until the answer is in.
struct Shown {
    explicit Shown(NativeChooserRequest request)
    {
        // run() executes at once up to its first suspension, so control returns here with the
        // choice still pending. The task is kept in a member while the test works on the dialog.
        running = run(std::move(request));
        drainEvents();
        dialog = openDialog();
    }
    QCoro::Task<void> run(NativeChooserRequest request)
    {
        QCoro::Task<std::optional<QStringList>> choosing = chooser.choose(std::move(request));
        answer = co_await choosing;
    }
    // Gives up after 50 rounds without reporting anything, so a caller that needs the answer
    // checks `answer` itself.
    void settle()
    {
        for (int i = 0; i < 50 && !answer; ++i)
            drainEvents(1);
    }

    FileDialogChooser chooser;
    // The outer optional says whether the chooser has answered, the inner one what it said: empty
    // is still waiting, a held nullopt is a cancelled dialog, a held list is the chosen paths.
    std::optional<std::optional<QStringList>> answer;
    QCoro::Task<void> running;
    // Not owned, and null when no dialog appeared. It is not to be used after settle(), as the
    // dialog goes away with the answer.
    QFileDialog* dialog = nullptr;
};

TEST(FileDialogChooser, ShowsTheRequestAndAnswersTheChosenPath)
{
    QTemporaryDir folder;
    const QString icon = folder.filePath("icon.png");
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file has to exist, since the dialog accepts only existing files in this mode.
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
    // accept() is protected in QFileDialog but public in QDialog; being virtual, the call through
    // the base still runs the file dialog's version.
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

// In a small window and a large one: the dialog opens inside the window, the
// size, type and date columns show their whole text, the list needs no
// sideways scrolling, and a name the list cuts tells itself in a tooltip.
TEST(FileDialogChooser, TheFileListsColumnsFitAndCutNamesShowWhole)
{
    QTemporaryDir folder;
    const QString longName = "login_screen_mockup_dark_mode_final_v3_approved_by_design_and_product.png";
    for (const QString& name : {longName, QString("Screen Recording 2026-12-28 at 14.03.11.mov"), QString("crash_log.txt")}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(412'000);
    }
    for (const QSize windowSize : {QSize(1024, 680), QSize(1440, 900)}) {
        SCOPED_TRACE(QString("%1x%2").arg(windowSize.width()).arg(windowSize.height()).toStdString());
        QWidget window;
        window.resize(windowSize);
        window.show();
        // The request names no window, so this one is made active before the chooser is asked and
        // its dialog is compared with the window's frame.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        Shown attach({Kind::openFiles, "Choose file(s) to attach", {}, {}});
        ASSERT_NE(attach.dialog, nullptr);
        EXPECT_TRUE(window.frameGeometry().contains(attach.dialog->frameGeometry()))
            << attach.dialog->frameGeometry().width() << "x" << attach.dialog->frameGeometry().height();
        attach.dialog->setDirectory(folder.path());
        auto* files = attach.dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(files, nullptr);
        // The file system model lists the folder on a thread of its own.
        (void)QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 3; }, 5000);
        // The wait's result is dropped, so a listing that never completes fails here, with the row
        // count in the message.
        ASSERT_EQ(files->model()->rowCount(files->rootIndex()), 3);
        drainEvents();

        const QHeaderView* header = files->header();
        // Starts at 1 because column 0, the name, is the one allowed to be cut. The cast is needed
        // as sizeHintForColumn() is protected in QTreeView and public in its base.
        for (int column = 1; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), static_cast<const QAbstractItemView*>(files)->sizeHintForColumn(column))
                << "column " << column;
        EXPECT_GE(header->sectionSize(0), 160);
        // With the 160 pixels kept for names, this leaves the other columns at most the viewport's
        // width less 160: 440 in a viewport of 600.
        EXPECT_LE(header->length(), files->viewport()->width());

        // Looked up by text, so the test does not depend on the sort order. The model returns the
        // whole name even where the view draws it shortened.
        QModelIndex cut;
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = files->model()->index(row, 0, files->rootIndex());
            if (index.data().toString() == longName)
                cut = index;
        }
        ASSERT_TRUE(cut.isValid());
        // visualRect() is in viewport coordinates, so the help event goes to the viewport rather
        // than to the tree view. sendEvent() delivers it before returning, and the tooltip can be
        // read straight after.
        const QPoint at = files->visualRect(cut).center();
        QHelpEvent help(QEvent::ToolTip, at, files->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(files->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), longName);
        QToolTip::hideText();
        // Closed before the next window size, or openDialog() could find this dialog again instead
        // of the new one.
        attach.dialog->reject();
        attach.settle();
    }
}

} // namespace
