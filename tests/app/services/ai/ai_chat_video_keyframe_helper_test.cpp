/*
 * Checks how still frames are taken from video attachments, mostly by running the whole extraction
 * with child processes. Attachment bytes come from an in-memory reader, the tools are found
 * through PATH, and the result holds base64 images with a count per file name. The fixture
 * redirects TMPDIR and lets a test put shell scripts in the place of ffprobe and ffmpeg. PATH and
 * the time limit must be set before the extraction starts, since both act on the whole process.
 * The sampling arithmetic is tested apart, without any process.
 */
#include "services/ai/agent/ai_chat_video_keyframe_helper.h"
#include "support/coro_test.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Keyframes = AiChatVideoKeyframeHelper;

// The name serves as the id too, and it is the key both for the reader's bytes and for the frame
// counts, so names within one test must differ.
MessageAttachmentModel video(const QString& name, const QString& mime = QStringLiteral("video/mp4"))
{
    MessageAttachmentModel a;
    a.id = name;
    a.fileName = name;
    a.mimeType = mime;
    return a;
}

// Bytes by file name; a name without an entry cannot be read.
Keyframes::BytesReader readerOf(QHash<QString, QByteArray> bytes)
{
    // The hash lives in the closure and not in the coroutine's frame, while the attachment is a
    // by-value parameter and is kept in the frame. A name listed with empty bytes is a successful
    // read of nothing, which differs from a name that isn't listed.
    return [bytes](MessageAttachmentModel a) -> QCoro::Task<std::optional<QByteArray>> {
        if (!bytes.contains(a.fileName))
            co_return std::nullopt;
        co_return bytes.value(a.fileName);
    };
}

// Three decimals turn the times into text that compares exactly, so 3.31666... matches "3.317"
// without a tolerance.
QStringList formatted(const QList<double>& times)
{
    QStringList out;
    for (const double t : times)
        out << QString::number(t, 'f', 3);
    return out;
}

// Runs with PATH and TMPDIR of the test's own (restored afterwards), so the
// tools found are the ones the test puts there and the temporary folders the
// helper makes can be looked for.
class KeyframeEnvironment : public ::testing::Test {
protected:
    // The old values are saved before anything changes. PATH is left alone here: a test that calls
    // neither onlyOurBin() nor ourBinFirst() works with the machine's own tools.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_oldPath = qgetenv("PATH");
        m_oldTmp = qgetenv("TMPDIR");
        QDir(m_root.path()).mkpath("tmp");
        QDir(m_root.path()).mkpath("bin");
        qputenv("TMPDIR", tmp().toUtf8());
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        // qgetenv gives a null array for a variable that was not set. Writing that back would
        // leave TMPDIR set but empty, so it is removed instead.
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
        // The limit belongs to the helper and not to the fixture, so the 300 ms of the hanging
        // probe's test would otherwise carry over into later tests.
        Keyframes::setLimitsForTesting();
    }
    QString tmp() const { return m_root.filePath("tmp"); }
    QString bin() const { return m_root.filePath("bin"); }
    QString file(const QString& name) const { return m_root.filePath(name); }
    // Hides the installed tools completely. Scripts still start, as they name /bin/sh by its full
    // path, but they can then count only on shell built-ins such as echo.
    void onlyOurBin() { qputenv("PATH", bin().toUtf8()); }
    // The scripts win over installed tools of the same name, while the rest of PATH stays
    // reachable for commands they call, such as sleep.
    void ourBinFirst() { qputenv("PATH", (bin() + ":" + QString::fromUtf8(m_oldPath)).toUtf8()); }
    // The execute permission is what lets the lookup find the script and the system start it.
    void writeTool(const QString& name, const QString& script)
    {
        writeTreeFile(bin() + "/" + name, ("#!/bin/sh\n" + script + "\n").toUtf8());
        QFile(bin() + "/" + name).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }
    // The temporary folder is new for each test, so a folder with the helper's prefix found here
    // was left by the extraction just run.
    QStringList leftoverProbeFolders() const
    {
        return QDir(tmp()).entryList({Keyframes::tempFolderPrefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_oldPath;
    QByteArray m_oldTmp;
};

TEST(AiChatVideoKeyframeHelperTest, SampleTimesSpreadOverTheClip)
{
    struct Case {
        int count;
        double duration;
        QStringList times;
    };
    // The last sample lies 0.05 s before the end and the others are spaced evenly: for 4 frames of
    // 10 s the step is 9.95 / 3 = 3.317. For 0.03 s that end would be -0.02, so it is held at 0. A
    // count of 0 still gives one time, and a duration that is zero, negative or not a number puts
    // every sample at the start.
    const QList<Case> cases = {
        {4, 10.0, {"0.000", "3.317", "6.633", "9.950"}},
        {1, 10.0, {"0.000"}},
        {0, 10.0, {"0.000"}},
        {3, 0.0, {"0.000", "0.000", "0.000"}},
        {2, std::nan(""), {"0.000", "0.000"}},
        {2, -4.0, {"0.000", "0.000"}},
        {2, 0.03, {"0.000", "0.000"}}, // the last time is never below 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatted(Keyframes::computeSampleTimestamps(c.count, c.duration)), c.times)
            << c.count << " frames of " << c.duration << " s";
}

TEST_F(KeyframeEnvironment, RealClipsShareTheBudgetOfEightFrames)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is installed by scripts/install-deps";
    const QString clip = file("clip.mp4");
    QProcess make;
    make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=10:size=160x120:rate=25", "-c:v", "mpeg4",
                        "-y", clip});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QFile clipFile(clip);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = clipFile.readAll();

    // The first two clips take four frames each and use up the eight, so the third gets none and
    // has no entry in the counts, not even a zero. The text file is passed over by its MIME type
    // although its bytes can be read.
    const AiChatVideoKeyframeResult result = runTask(Keyframes::extractForAttachments(
        {video("a.mp4"), video("note.txt", "text/plain"), video("b.mp4"), video("c.mp4")},
        readerOf({{"a.mp4", bytes}, {"b.mp4", bytes}, {"c.mp4", bytes}, {"note.txt", "text"}})));

    EXPECT_FALSE(result.toolsMissing);
    EXPECT_EQ(result.framesByFileName, (QHash<QString, int>{{"a.mp4", 4}, {"b.mp4", 4}}));
    ASSERT_EQ(result.frames.size(), 8);
    for (const CursorSendImage& frame : result.frames) {
        EXPECT_EQ(frame.mimeType, "image/jpeg");
        // A JPEG stream begins with the bytes FF D8, so this shows that the data decodes to an
        // image and isn't an error text from the tool.
        EXPECT_TRUE(QByteArray::fromBase64(frame.data.toLatin1()).startsWith("\xff\xd8")) << "a JPEG image";
    }
    EXPECT_TRUE(leftoverProbeFolders().isEmpty()) << leftoverProbeFolders().join(", ").toStdString();
}

// Fake tools: a probe that knows no duration and an ffmpeg that logs its
// seek time and answers a few bytes.
TEST_F(KeyframeEnvironment, UnknownDurationTakesEveryFrameAtTheStartAndUnreadableClipsCostNothing)
{
    writeTool("ffprobe", "echo N/A");
    // The loop drops one argument at a time and, on meeting -ss, appends the argument after it to
    // the log. Appending matters because each frame is a run of its own. The bytes printed at the
    // end stand for the image, which is read from standard output.
    writeTool("ffmpeg", "while [ $# -gt 0 ]; do [ \"$1\" = -ss ] && echo \"$2\" >> '" + file("seeks.log") +
                            "'; shift; done\nprintf 'JPEG'");
    ourBinFirst();

    const AiChatVideoKeyframeResult result = runTask(Keyframes::extractForAttachments(
        {video("gone.mp4"), video("empty.mp4"), video("a.mov", "video/quicktime"), video("b.mp4"), video("c.mp4")},
        readerOf({{"empty.mp4", QByteArray()}, {"a.mov", "x"}, {"b.mp4", "x"}, {"c.mp4", "x"}})));

    // The missing and the empty clip come first on purpose: had they used up part of the budget,
    // a.mov and b.mp4 could not both have four frames.
    EXPECT_EQ(result.framesByFileName, (QHash<QString, int>{{"a.mov", 4}, {"b.mp4", 4}}));
    EXPECT_EQ(result.frames.size(), 8);
    QFile log(file("seeks.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Eight lines mean eight runs, each seeking to the start because the probe's answer was no
    // number.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts), QStringList(8, "0.000"));
    EXPECT_TRUE(leftoverProbeFolders().isEmpty());
}

TEST_F(KeyframeEnvironment, MissingToolsSetTheFlagOnlyWhenThereIsVideo)
{
    writeTool("ffprobe", "echo 10");
    // With ffprobe in the folder and no ffmpeg, the lookup of one tool succeeds and the other
    // fails, even on a machine that has both installed.
    onlyOurBin();

    const AiChatVideoKeyframeResult noVideo = runTask(
        Keyframes::extractForAttachments({video("a.png", "image/png")}, readerOf({{"a.png", "x"}})));
    EXPECT_FALSE(noVideo.toolsMissing) << "no video, no look for the tools";
    EXPECT_TRUE(noVideo.frames.isEmpty());

    const AiChatVideoKeyframeResult missing =
        runTask(Keyframes::extractForAttachments({video("a.mp4")}, readerOf({{"a.mp4", "x"}})));
    EXPECT_TRUE(missing.toolsMissing) << "ffprobe alone is not enough";
    EXPECT_TRUE(missing.frames.isEmpty());
    EXPECT_TRUE(missing.framesByFileName.isEmpty());
}

TEST_F(KeyframeEnvironment, AProbeThatHangsIsStoppedAtItsLimit)
{
    // exec replaces the shell with sleep, so stopping the started process stops sleep itself.
    // Without it a child could live on and hold the output pipe open.
    writeTool("ffprobe", "exec sleep 60");
    writeTool("ffmpeg", "printf 'JPEG'");
    ourBinFirst();
    Keyframes::setLimitsForTesting(std::chrono::milliseconds(300));

    QElapsedTimer elapsed;
    elapsed.start();
    const AiChatVideoKeyframeResult result =
        runTask(Keyframes::extractForAttachments({video("a.mp4")}, readerOf({{"a.mp4", "x"}})));
    // The bound is far above the 300 ms limit, to allow for a slow machine, and far below the 60 s
    // the probe would take by itself.
    EXPECT_LT(elapsed.elapsed(), 15000);
    // A probe that is stopped gives no frames at all, unlike one that answers without a duration,
    // where frames are still taken at the start. Both tools were found, so the flag stays off.
    EXPECT_TRUE(result.frames.isEmpty());
    EXPECT_FALSE(result.toolsMissing);
    EXPECT_TRUE(leftoverProbeFolders().isEmpty());
}

} // namespace
