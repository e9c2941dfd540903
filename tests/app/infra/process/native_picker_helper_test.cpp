// The choosers: what reaches the chooser, what comes back from its output, the
// two guards, cancel and failure.

#include "infra/pickers/native_chooser.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "infra/pickers/native_folder_picker_helper.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

using Kind = NativeChooserRequest::Kind;

// Opens until release() when told to hold.
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// A chooser that records what it was asked and answers from a script.
class ScriptedChooser final : public NativeChooser {
public:
    // An answer without output stands for a cancel. The gate is not owned and must outlive the
    // call that waits on it.
    struct Answer {
        std::optional<QStringList> output;
        bool fail = false;
        Gate* hold = nullptr;
    };

    // The request is recorded before any wait, so a test can count choosers that are still open.
    // The answer is copied and popped before the wait as well, so a call made meanwhile takes the
    // next one.
    QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) override
    {
        requests.push_back(request);
        // With the script used up, the default answer has no output and so reads as a cancel.
        const Answer answer = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        // This waits for the next emission of released(). A release() that comes before this point
        // is missed, and the call stays suspended.
        if (answer.hold)
            co_await qCoro(answer.hold, &Gate::released);
        if (answer.fail)
            throw std::runtime_error("chooser crashed");
        co_return answer.output;
    }

    std::vector<NativeChooserRequest> requests;
    std::deque<Answer> answers;
};

// Installs a fresh scripted chooser before a test and removes it afterwards, so later tests do not
// find it. Files are made in a temporary folder that goes away with the fixture.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        NativeChooser::install(chooser);
    }
    void TearDown() override { NativeChooser::install(nullptr); }

    // The QFile is closed when it goes out of scope on return, so the bytes are on disk before a
    // picker reads the size.
    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
    // The test keeps its own handle on the installed chooser, to queue answers and read requests.
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

TEST(NativeFilePickerHelper, SanitizePickedPath)
{
    // Both characters are built as QChar because a NUL inside a plain literal would end the string
    // early, and the byte order mark would be invisible.
    const QChar bom(0xFEFF);
    const QChar nul(0x0000);
    // Pairs of raw chooser text and expected path, where nullopt means nothing usable was left. In
    // the row ending in /b the text is cut at line breaks, blank pieces do not count, and the last
    // piece loses its trailing blanks. The inner-blanks row needs a second trim after the quotes
    // are gone.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"/Users/ana/a.png", "/Users/ana/a.png"},
        {"  /Users/ana/a.png \n", "/Users/ana/a.png"},
        {QString(bom) + "/tmp/x.txt", "/tmp/x.txt"},
        {"/tmp/" + QString(nul) + "x.txt" + QString(nul), "/tmp/x.txt"},
        {"\"/tmp/with space.md\"", "/tmp/with space.md"},
        {"'/tmp/single.md'", "/tmp/single.md"},
        {"\" /tmp/inner-blanks.md \"", "/tmp/inner-blanks.md"},
        {"\"/tmp/mismatched.md'", "\"/tmp/mismatched.md'"},
        {"\"", "\""},                                   // one quote is no pair
        {"\"\"", std::nullopt},                         // an empty pair
        {"/first/line\r\n/second/line\r\n", "/second/line"}, // the last piece wins
        {"/a\r\r\n\n  \n/b  ", "/b"},
        {"", std::nullopt},
        {"   \r\n  ", std::nullopt},
        {QString(bom) + QString(nul), std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(NativeFilePickerHelper::sanitizePickedPath(line), expected);
    }
}

TEST_F(PickerTest, PickFilesDescribesTheChosenFilesThatExistInTheChoosersOrder)
{
    const QString png = makeFile("shot.png", QByteArray(1234, 'x'));
    const QString pdf = makeFile("Report Q1.PDF", QByteArray(10, 'y'));
    const QString odd = makeFile("notes.unknownext", "abc");
    const QString gone = makeFile("deleted.txt", "bye");
    ASSERT_TRUE(QFile::remove(gone)); // chosen, then deleted before the list is built
    // Five entries give three files: the deleted file and the blank entry drop out. The last entry
    // holds two paths on two lines, and pickFiles looks at both, whereas sanitizePickedPath would
    // keep just the second. Here the first exists and is listed, and the second does not and is
    // dropped.
    chooser->answers.push_back({QStringList{
        pdf + "\n",                 // a trailing line feed
        "\"" + png + "\"",          // quoted
        gone,
        "   ",
        QString(QChar(0xFEFF)) + odd + "\n" + folder.filePath("never-there.bin"),
    }});

    const QList<ChatPickedFile> files = runTask(NativeFilePickerHelper::pickFiles());

    ASSERT_EQ(files.size(), 3);
    // The fields are name, path, media type and size in bytes. The upper-case extension still
    // gives application/pdf, and an extension without a known type falls back to
    // application/octet-stream.
    EXPECT_EQ(files[0], (ChatPickedFile{"Report Q1.PDF", pdf, "application/pdf", 10}));
    EXPECT_EQ(files[1], (ChatPickedFile{"shot.png", png, "image/png", 1234}));
    EXPECT_EQ(files[2], (ChatPickedFile{"notes.unknownext", odd, "application/octet-stream", 3}));

    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].kind, Kind::openFiles);
    EXPECT_EQ(chooser->requests[0].prompt, "Choose file(s) to attach");
}

TEST_F(PickerTest, EachChooserAsksWithItsPromptAndTypes)
{
    struct Case {
        // Held as a function so that the chooser opens only when the row runs, after its answer
        // has been queued.
        std::function<QCoro::Task<std::optional<QString>>()> pick;
        Kind kind;
        QString prompt;
        QStringList types;
        QString defaultName;
    };
    // In the save row the default name loses the blanks at its ends but keeps its inner quotes.
    const std::vector<Case> cases = {
        {[] { return NativeFilePickerHelper::pickExportFolder("Export \"Shop\" to"); }, Kind::folder,
         "Export \"Shop\" to", {}, {}},
        {[] { return NativeFolderPickerHelper::pickFolder("Select project folder"); }, Kind::folder,
         "Select project folder", {}, {}},
        {[] { return NativeFilePickerHelper::pickSkillFolder(); }, Kind::folder, "Choose a skill folder", {}, {}},
        {[] { return NativeFilePickerHelper::pickImageFile(); }, Kind::openFile, "Choose app icon",
         {"png", "jpeg", "jpg", "webp", "gif"}, {}},
        {[] { return NativeFilePickerHelper::pickSkillMarkdownFile(); }, Kind::openFile,
         "Choose a skill file (SKILL.md)", {"md", "txt"}, {}},
        {[] { return NativeFilePickerHelper::saveDesktopInstaller("  Orvane \"beta\".tar.xz "); }, Kind::saveFile,
         "Save Orvane Rezidez installer", {}, "Orvane \"beta\".tar.xz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt.toStdString());
        // The checks below read requests[0], so the request of the previous row has to go first.
        chooser->requests.clear();
        // The same padded path answers every row, which shows that each of these pickers trims
        // what the chooser returns.
        chooser->answers.push_back({QStringList{"  /home/ana/picked  \n"}});
        EXPECT_EQ(runTask(c.pick()), std::optional<QString>("/home/ana/picked"));
        ASSERT_EQ(chooser->requests.size(), 1u);
        EXPECT_EQ(chooser->requests[0].kind, c.kind);
        EXPECT_EQ(chooser->requests[0].prompt, c.prompt) << "quotes reach the chooser unchanged";
        EXPECT_EQ(chooser->requests[0].fileTypes, c.types);
        EXPECT_EQ(chooser->requests[0].defaultName, c.defaultName);
    }
}

TEST_F(PickerTest, CancelBlankOutputAndFailuresGiveNone)
{
    chooser->answers.push_back({std::nullopt}); // cancelled
    EXPECT_EQ(runTask(NativeFilePickerHelper::pickImageFile()), std::nullopt);
    // Output that is there but blank after trimming counts the same as a cancel.
    chooser->answers.push_back({QStringList{" \n "}});
    EXPECT_EQ(runTask(NativeFolderPickerHelper::pickFolder("Select project folder")), std::nullopt);
    chooser->answers.push_back({std::nullopt});
    EXPECT_TRUE(runTask(NativeFilePickerHelper::pickFiles()).isEmpty());

    // A blank default name shows nothing at all.
    chooser->requests.clear();
    EXPECT_EQ(runTask(NativeFilePickerHelper::saveDesktopInstaller("   ")), std::nullopt);
    EXPECT_TRUE(chooser->requests.empty());

    // Failures are printed under the operation's name; the export chooser prints as the skill folder chooser.
    struct Failure {
        std::function<QCoro::Task<std::optional<QString>>()> pick;
        QString line;
    };
    const std::vector<Failure> failures = {
        {[] { return NativeFilePickerHelper::pickExportFolder("Export"); },
         "NativeFilePickerHelper.pickSkillFolder: chooser crashed"},
        {[] { return NativeFilePickerHelper::pickSkillMarkdownFile(); },
         "NativeFilePickerHelper.pickSkillMarkdownFile: chooser crashed"},
        {[] { return NativeFilePickerHelper::saveDesktopInstaller("a.tar.xz"); },
         "NativeFilePickerHelper.saveDesktopInstaller: chooser crashed"},
        {[] { return NativeFolderPickerHelper::pickFolder("Select project folder"); },
         "NativeFolderPickerHelper.pickFolder: chooser crashed"},
    };
    for (const Failure& f : failures) {
        // The chooser throws before it returns /x, so the picker sees the failure and no path.
        chooser->answers.push_back({QStringList{"/x"}, /*fail=*/true});
        // A new capture for each round keeps the lines of earlier failures out of the comparison.
        ConsoleCapture console;
        EXPECT_EQ(runTask(f.pick()), std::nullopt);
        EXPECT_EQ(console.lines(), QStringList{f.line});
    }
    chooser->answers.push_back({QStringList{"/x"}, /*fail=*/true});
    ConsoleCapture console;
    EXPECT_TRUE(runTask(NativeFilePickerHelper::pickFiles()).isEmpty());
    EXPECT_EQ(console.lines(), QStringList{"NativeFilePickerHelper.pickFiles: chooser crashed"});

    // Without a chooser the request fails the same way, and the guard is free again.
    NativeChooser::install(nullptr);
    // The capture above is still running, so its pickFiles line must be cleared before the next
    // comparison.
    console.clear();
    EXPECT_EQ(runTask(NativeFilePickerHelper::pickImageFile()), std::nullopt);
    EXPECT_EQ(console.lines(), QStringList{"NativeFilePickerHelper.pickImageFile: no file chooser is available"});
}

// Holds one chooser open under each guard, shows that further calls give up without asking, then
// releases both and checks that the held calls still deliver their answers.
TEST_F(PickerTest, OneChooserPerGuardAtATime)
{
    const QString file = makeFile("a.txt", "hello");
    Gate fileGate;
    Gate folderGate;
    // Answers are handed out in the order the choosers open, so this one belongs to attach() and
    // the next to openProject(). Swapping the two launches would swap the gates too.
    chooser->answers.push_back({QStringList{file}, false, &fileGate});
    chooser->answers.push_back({QStringList{"/projects/shop"}, false, &folderGate});

    std::optional<QList<ChatPickedFile>> attached;
    // The outer optional tells whether the call has finished, the inner one whether it gave a
    // path. A finished cancel would be set and hold nullopt.
    std::optional<std::optional<QString>> projectFolder;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame, so
    // it has to be a named local that outlives the task. Calling a temporary would leave the
    // references dangling once the task resumes.
    auto attach = [&]() -> QCoro::Task<void> {
        QCoro::Task<QList<ChatPickedFile>> picking = NativeFilePickerHelper::pickFiles();
        attached = co_await picking;
    };
    auto openProject = [&]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> picking = NativeFolderPickerHelper::pickFolder("Select project folder");
        projectFolder = co_await picking;
    };
    auto attaching = attach();
    auto opening = openProject(); // another guard: opens while the file chooser is open
    drainEvents();
    // Two requests show that both choosers are open at once before the gates are used.
    ASSERT_EQ(chooser->requests.size(), 2u);

    // Every chooser of the file guard answers at once, without a second chooser.
    EXPECT_TRUE(runTask(NativeFilePickerHelper::pickFiles()).isEmpty());
    EXPECT_EQ(runTask(NativeFilePickerHelper::pickExportFolder("Export")), std::nullopt);
    EXPECT_EQ(runTask(NativeFilePickerHelper::pickSkillFolder()), std::nullopt);
    EXPECT_EQ(runTask(NativeFolderPickerHelper::pickFolder("Select project folder")), std::nullopt);
    // The count is the real proof here. With no answers queued, a second chooser would also have
    // read as a cancel, so the empty results alone would not show that the guards refused the four
    // calls.
    EXPECT_EQ(chooser->requests.size(), 2u);

    fileGate.release();
    folderGate.release();
    // The wait is limited to 50 rounds, so a call that never finishes fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 50 && (!attached || !projectFolder); ++i)
        drainEvents(1);
    ASSERT_TRUE(attached && projectFolder);
    ASSERT_EQ(attached->size(), 1);
    EXPECT_EQ(attached->first().path, file);
    EXPECT_EQ(*projectFolder, std::optional<QString>("/projects/shop"));

    // Both guards are free again.
    chooser->answers.push_back({QStringList{"/skills/lint"}});
    EXPECT_EQ(runTask(NativeFilePickerHelper::pickSkillFolder()), std::optional<QString>("/skills/lint"));
}

} // namespace

#include "native_picker_helper_test.moc"
