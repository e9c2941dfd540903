// The change review over the application's controllers: a file the assistant
// created goes when its change is rejected, a file that was there before
// gets its text back, and deletes reach only regular files of the project.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "view/project_editor_view/editor_diff_review_app_session.h"
#include "widgets/project_editor_view/editor_diff_review_session.h"
#include "widgets/project_editor_view/editor_diff_review_widget.h"

#include "support/coro_test.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The controllers come from the shared application container, so what a test puts into them
// outlives the fixture and has to be taken out in TearDown. Members are initialised in the order
// written: application owns the session that review refers to, so it must stay declared before
// review.
struct AppReviewSession : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir outside;
    ControllerIdeSession& ide = appContainer().read(ideSessionController);
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    std::shared_ptr<EditorDiffReviewSession> application = applicationEditorDiffReviewSession();
    EditorDiffReviewSession& review = *application;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && outside.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("lib"));
        ide.setLastExportPath(dir.path(), false);
    }
    void TearDown() override
    {
        // The paths are copied into a list first, so dismissing a diff cannot disturb the sequence
        // being walked.
        const QStringList reviewed = ide.aiDiffBaselinesSnapshot().keys();
        for (const QString& path : reviewed)
            ide.dismissAiDiff(path);
        ide.clearAllDiffReviews();
        piecesOf(assistant).chats().setMessages({});
        ide.setLastExportPath(QString(), false);
    }
    // ASSERT_TRUE needs a function returning void, and it leaves this helper only: after a failed
    // open the test is marked as failed but carries on.
    static void put(const QString& file, const QString& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QString disk(const QString& path) const
    {
        QFile in(dir.filePath(path));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<none>");
    }
    // The assistant's finished reply, with its baselines.
    void reply(const FileBaselines& baselines)
    {
        // setMessages gets a list holding just this message, so the turn's baselines come from one
        // place.
        MessageModel message;
        message.uid = "a";
        message.role = MessageRole::assistant;
        message.fileBaselines = baselines;
        piecesOf(assistant).chats().setMessages({message});
    }
    // The assistant wrote `text`, the review shows it against `baseline`.
    void changed(const QString& path, const QString& baseline, const QString& text)
    {
        // The file, the session's copy of the text and the baseline are all in place before the
        // review opens, so it opens on a complete change.
        put(dir.filePath(path), text);
        review.updateFileContentLocal(path, text);
        ide.setAiDiffBaseline(baseline, path);
        ide.openDiffReview(path);
    }
};

} // namespace

TEST_F(AppReviewSession, RejectingRemovesAFileTheAssistantCreatedAndRestoresOneThatWasThere)
{
    // The reply records "" for both new.dart and emptied.dart. What separates them is the review's
    // own baseline, "" against "kept\n": the first is deleted on reject, the second gets "kept\n"
    // back.
    reply({{"lib/new.dart", ""}, {"lib/old.dart", "old\n"}, {"lib/emptied.dart", ""}});
    changed("lib/new.dart", "", "made\n");
    changed("lib/old.dart", "old\n", "changed\n");
    // The reply knows no text, but the review does: the file was there.
    changed("lib/emptied.dart", "kept\n", "changed\n");
    EXPECT_FALSE(review.createdByTurn("lib/other.dart")) << "no review, no baseline";

    for (const QString& path : {QStringLiteral("lib/new.dart"), QStringLiteral("lib/old.dart"),
                                QStringLiteral("lib/emptied.dart")}) {
        EditorDiffReviewWidget widget(path, review);
        auto done = startTask(widget.rejectFile());
        // rejectFile is a coroutine, so events are processed until its task is done and the disk
        // is read after that.
        processEventsWhile([&] { return !*done; });
        ASSERT_TRUE(*done) << path.toStdString();
    }
    EXPECT_EQ(disk("lib/new.dart"), "<none>");
    EXPECT_EQ(disk("lib/old.dart"), "old\n");
    EXPECT_EQ(disk("lib/emptied.dart"), "kept\n");
}

TEST_F(AppReviewSession, DeletesReachOnlyRegularFilesInsideTheProject)
{
    put(dir.filePath("lib/a.dart"), "a");
    ASSERT_TRUE(QDir(dir.path()).mkpath("lib/folder"));
    const QString target = outside.filePath("target.dart");
    put(target, "outside");
    // The link itself lies in lib, but its target is in the other temporary folder.
    ASSERT_TRUE(QFile::link(target, dir.filePath("lib/link.dart")));

    // Both temporary folders share a parent, so "../" plus the other folder's name is a real path
    // to target.dart. It is refused for leaving the project, not for being absent as
    // lib/missing.dart is.
    for (const QString& refused : {QStringLiteral("lib/folder"), QStringLiteral("lib/link.dart"),
                                   QStringLiteral("../") + QDir(outside.path()).dirName() + "/target.dart",
                                   QStringLiteral("lib/missing.dart")})
        EXPECT_FALSE(runTask(review.deleteFile(refused))) << refused.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("lib/folder")).isDir());
    // isSymLink looks at the link and not at its target, so this shows that the link was kept.
    EXPECT_TRUE(QFileInfo(dir.filePath("lib/link.dart")).isSymLink());
    EXPECT_EQ(disk("../" + QDir(outside.path()).dirName() + "/target.dart"), "outside");

    EXPECT_TRUE(runTask(review.deleteFile("lib/a.dart")));
    EXPECT_EQ(disk("lib/a.dart"), "<none>");

    // The file is written through dir and does exist; with an empty export path there is no
    // project it could belong to, so the delete is refused.
    ide.setLastExportPath(QString(), false);
    put(dir.filePath("lib/b.dart"), "b");
    EXPECT_FALSE(runTask(review.deleteFile("lib/b.dart"))) << "no project folder";
    EXPECT_EQ(disk("lib/b.dart"), "b");
}
