/*
 * Runs the project workspace operations against real files in a temporary folder and checks both
 * what they return and what is left on disk. The fixture lays out a project folder and, beside it,
 * an outside folder with one known file, so a path that leaves the project has something real to
 * hit. Coroutine operations go through runTask, which hands back their result, while the Sync
 * variants are called directly. Where a refusal should leave a message, a ConsoleCapture is
 * declared ahead of the call and searched afterwards.
 */
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "infra/file_system/safe_join.h"
#include "kernels/text_store/scalar_rope.h"
#include "services/project/project_workspace_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

// Gives each test its own project and outside folders under one QTemporaryDir, which removes them
// again when the fixture is destroyed. Both folders are siblings, so "../outside" from the project
// root reaches the second one.
class WorkspaceOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: path() is empty when the folder could not be created, and root would
        // then become "/project" at the top of the disk. A fatal failure in SetUp also keeps the
        // test body from running.
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/project";
        outside = dir.path() + "/outside";
        QDir().mkpath(root);
        QDir().mkpath(outside);
        write(outside + "/secret.txt", "keep");
    }

    static void write(const QString& path, const QByteArray& bytes) { writeTreeFile(path, bytes); }

    // A file that can't be opened gives "<missing>" instead of an empty array. That lets a
    // comparison with "" prove that the file exists and is empty.
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString root;
    QString outside;
};

} // namespace

TEST_F(WorkspaceOps, SafeJoinRefusesEscapes)
{
    // The link lies inside the project but points out of it, so "link/secret.txt" looks harmless
    // as text and leaves the project only once the link is resolved.
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    struct Row {
        const char* relative;
        bool allowed;
    };
    // The two allowed paths don't exist on disk, so a join must not depend on the target being
    // there. Empty, "." and "./" name the root itself and are refused, as are absolute forms in
    // Unix, backslash and drive-letter spelling. "lib/../../x" enters lib, returns to the root and
    // then climbs one level above it. "link/new.txt" is refused although no such file exists, so
    // the check has to look at the parent that does.
    for (const Row row : {Row{"lib/a.dart", true}, Row{"new/folder/file.txt", true}, Row{"", false}, Row{".", false},
                          Row{"./", false}, Row{"/etc/passwd", false}, Row{"\\etc", false}, Row{"C:/x", false},
                          Row{"../outside/secret.txt", false}, Row{"lib/../../x", false}, Row{"link/secret.txt", false},
                          Row{"link", false}, Row{"link/new.txt", false}}) {
        EXPECT_EQ(safeJoin(root, row.relative).has_value(), row.allowed) << row.relative;
    }
    // A segment is a single name: a separator, a parent step or an empty string disqualifies it,
    // while digits, letters, "-" and "_" pass.
    EXPECT_TRUE(SafeJoin::isSafeSegment("3f2a-9_B"));
    EXPECT_FALSE(SafeJoin::isSafeSegment("a/b"));
    EXPECT_FALSE(SafeJoin::isSafeSegment(".."));
    EXPECT_FALSE(SafeJoin::isSafeSegment(""));
}

TEST_F(WorkspaceOps, EveryOperationStaysInsideTheProject)
{
    write(root + "/lib/a.dart", "a");
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    ConsoleCapture console;
    // An empty path once meant the project folder itself.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::deletePath(root, "")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::deletePath(root, ".")));
    // A false result alone would not show that nothing was removed, so the file is looked up after
    // the two attempts that name the root.
    EXPECT_TRUE(QFileInfo::exists(root + "/lib/a.dart"));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::deletePath(root, "../outside")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::deletePath(root, "link/secret.txt")));
    // The first flag lets a missing file be created, as WritesAndTheWipeGuard shows, and the
    // content is not empty. The refusal therefore comes from the path and not from the guards on
    // missing or empty files.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeFile(root, "../outside/secret.txt", "x", true, true)));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeFile(root, "link/secret.txt", "x", true, true)));
    // Rename and copy take two paths, and either one can leave the project. The source is fine and
    // the target escapes in this call and the next; the copy after them has it the other way round
    // and would bring outside bytes in.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::renamePath(root, "lib/a.dart", "../outside/a.dart")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::copyPath(root, "lib/a.dart", "link/a.dart")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::copyPath(root, "../outside/secret.txt", "stolen.txt")));
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSync(root, "link/secret.txt"), std::nullopt);
    // The outside file keeps its first content after the deletes and writes aimed at it, both
    // through ".." and through the link.
    EXPECT_EQ(bytesOf(outside + "/secret.txt"), "keep");
    EXPECT_FALSE(QFileInfo::exists(root + "/stolen.txt"));
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper.deletePath: refused path"));
}

TEST_F(WorkspaceOps, StrictUtf8WithUtf16Fallback)
{
    // The lengths are passed explicitly because UTF-16 text holds zero bytes; without them the
    // array would end at the first zero, after "h". The two files hold the same "hi" with opposite
    // byte order, told apart by the mark in front.
    write(root + "/le.txt", QByteArray("\xFF\xFE", 2) + QByteArray("h\0i\0", 4));
    write(root + "/be.txt", QByteArray("\xFE\xFF", 2) + QByteArray("\0h\0i", 4));
    // A lone E9 is "é" in Latin-1 but an unfinished sequence in UTF-8. The read has to fail
    // instead of returning text with a replacement character, which a later save would write back
    // over the real byte.
    write(root + "/latin1.txt", "caf\xE9");
    write(root + "/logo.png", "not really");
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSync(root, "le.txt"), QString("hi"));
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSync(root, "be.txt"), QString("hi"));
    ConsoleCapture console;
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSync(root, "latin1.txt"), std::nullopt);
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper.readFileSync: "));
    // The content is plain ASCII and would decode, so the refusal comes from the file's name and
    // not from its bytes.
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSync(root, "logo.png"), std::nullopt);
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::readFile(root, "le.txt")), QString("hi"));
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::readFile(root, "latin1.txt")), std::nullopt);
    // Saving converts to UTF-8 without a mark.
    ASSERT_TRUE(runTask(ProjectWorkspaceHelper::writeFile(root, "le.txt", "hi!", false, false)));
    // Three bytes remain of a file that had a two-byte mark and two bytes per letter.
    EXPECT_EQ(bytesOf(root + "/le.txt"), "hi!");
}

// The snapshot read takes well-formed UTF-8 straight into a rope and leaves
// everything else to the decoder: both reads must give the same text, or the
// same failure, for every kind of input.
TEST_F(WorkspaceOps, TheSnapshotReadGivesWhatTheStringReadGives)
{
    // Long ASCII runs (read straight into leaves) before and after many
    // short lines of two-, three- and four-byte characters (decoded through
    // pieces of 65,536 units, whose boundaries then fall everywhere).
    QByteArray acrossPieces(65535, 'a');
    acrossPieces += "\xF0\x9F\x98\x80|\n";
    for (int i = 0; i < 20000; ++i)
        acrossPieces += "line " + QByteArray::number(i) + " \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n";
    acrossPieces += QByteArray(3000, 'b');
    // Literals such as "\xBF" "b" are split because a hex escape takes in as many hex digits as
    // follow, and "b" is one. F4 8F BF BD is U+10FFFD, near the top of the range, while F4 90 80
    // 80 would be U+110000, just past the last scalar U+10FFFF.
    const struct {
        const char* name;
        QByteArray bytes;
        bool rope; // read straight into a rope
    } cases[] = {
        {"empty", "", true},
        {"ascii lines", "a\nb\r\n\nc", true},
        {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD", true},
        {"mark at the start", "\xEF\xBB\xBFhi", true},
        {"mark inside", "a\xEF\xBB\xBF" "b", true},
        {"nul", QByteArray("a\0b", 3), true},
        {"across pieces", acrossPieces, true},
        {"noncharacter", "a\xEF\xBF\xBF" "b", false},
        {"utf-16 with its mark", QByteArray("\xFF\xFE", 2) + QByteArray("h\0i\0", 4), false},
        {"latin-1", "caf\xE9", false},
        {"overlong", "a\xC0\xAF", false},
        {"encoded surrogate", "a\xED\xA0\x80", false},
        {"beyond the last scalar", "a\xF4\x90\x80\x80", false},
        {"cut short at the end", "a\xF0\x9F\x98", false},
        {"lone continuation", "a\x80" "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/case.txt";
        write(path, c.bytes);
        // Both reads take a full path and can report failure by throwing. The empty catch leaves
        // the optional without a value, so that success or failure of the two reads can be
        // compared like any other result.
        std::optional<QString> expected;
        try {
            expected = ProjectWorkspaceHelper::readTextFileSync(path);
        } catch (const std::exception&) {
        }
        std::optional<TextSnapshot> snapshot;
        try {
            snapshot = ProjectWorkspaceHelper::readTextSnapshotSync(path);
        } catch (const std::exception&) {
        }
        // Fatal on purpose: the checks below dereference both optionals.
        ASSERT_EQ(snapshot.has_value(), expected.has_value());
        // When both reads failed there is no text to compare, and the rope column of that row is
        // not looked at.
        if (!snapshot)
            continue;
        // A null rope means the text came through the decoder. Checking it keeps the fast route
        // from silently going unused, since the text would be the same either way.
        EXPECT_EQ(snapshot->rope() != nullptr, c.rope);
        if (snapshot->rope()) {
            EXPECT_NO_THROW(snapshot->rope()->checkInvariants());
        }
        // Sizes are in UTF-16 units, as QString counts them. The row with two, three and four
        // bytes has 19 bytes but 12 units: é and € take one each, the two four-byte characters two
        // each, and the rest is ASCII.
        EXPECT_EQ(snapshot->size(), expected->size());
        EXPECT_EQ(snapshot->toString(), *expected);
    }
    write(root + "/latin1.txt", "caf\xE9");
    ConsoleCapture console;
    // Unlike the full-path read above, this one takes the root and a relative path and turns a
    // failure into nullopt plus a message. A path outside the project ends in nullopt as well.
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSnapshotSync(root, "latin1.txt"), std::nullopt);
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper.readFileSnapshotSync: "));
    EXPECT_EQ(ProjectWorkspaceHelper::readFileSnapshotSync(root, "../outside/secret.txt"), std::nullopt);
}

TEST_F(WorkspaceOps, WritesAndTheWipeGuard)
{
    write(root + "/a.txt", "content");
    ConsoleCapture console;
    // Empty text over a file with content is taken for an accident and refused. The same call with
    // a last argument of true, further down, states that emptying is meant and goes through.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeTextFileUnlessDestructive(root, "a.txt", "", false)));
    EXPECT_EQ(bytesOf(root + "/a.txt"), "content");
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper: skipped empty overwrite of a.txt"));
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::writeTextFileUnlessDestructive(root, "a.txt", "", false, true)));
    EXPECT_EQ(bytesOf(root + "/a.txt"), "");

    // With the first flag false a write may only change a file that exists. With it true, a
    // missing file is created, but not from empty content; createEmptyFile is the call for that.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeFile(root, "new.txt", "x", false, false)));
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper: skipped creating missing file new.txt"));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeFile(root, "new.txt", "", true, false)));
    EXPECT_TRUE(console.contains("ProjectWorkspaceHelper: skipped creating empty new file new.txt"));
    // Backslashes count as separators and the missing parent folders are made on the way, so the
    // file is found under deep/dir.
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::writeFile(root, "deep\\dir\\new.txt", "x", true, false)));
    EXPECT_EQ(bytesOf(root + "/deep/dir/new.txt"), "x");

    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::createEmptyFile(root, "empty.txt")));
    // An existing file makes createEmptyFile fail and its content argument is not written.
    // createDirectory differs: asking for a folder that is already there succeeds.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::createEmptyFile(root, "empty.txt", "again")));
    EXPECT_EQ(bytesOf(root + "/empty.txt"), "");
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::createDirectory(root, "x/y")));
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::createDirectory(root, "x/y")));

    // A synced empty model never empties a file on disk.
    write(root + "/lib/keep.dart", "keep");
    runTask(ProjectWorkspaceHelper::syncPreviewFilesToExistingProject(
        {FileModel{"", "p", "lib/keep.dart", "", "dart", {}}, FileModel{"", "p", "lib/new.dart", "new", "dart", {}},
         FileModel{"", "p", "img.png", "bytes", "text", {}}},
        root));
    EXPECT_EQ(bytesOf(root + "/lib/keep.dart"), "keep");
    EXPECT_EQ(bytesOf(root + "/lib/new.dart"), "new");
    // The model has content and calls itself "text", so neither emptiness nor its language field
    // keeps it off the disk; the .png path does.
    EXPECT_FALSE(QFileInfo::exists(root + "/img.png"));
}

TEST_F(WorkspaceOps, MoveCopyDeleteAndNames)
{
    write(root + "/a/x.txt", "x");
    write(root + "/a/sub/y.txt", "y");
    // Copying a path onto itself fails instead of reading and writing the same files.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::copyPath(root, "a", "a")));
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::copyPath(root, "a", "b")));
    EXPECT_EQ(bytesOf(root + "/b/x.txt"), "x");
    EXPECT_EQ(bytesOf(root + "/b/sub/y.txt"), "y");
    // A folder copied into itself would never end.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::copyPath(root, "a", "a/sub/again")));
    EXPECT_FALSE(QFileInfo::exists(root + "/a/sub/again"));

    ConsoleCapture console;
    // A missing source is an ordinary false without a message, unlike a refused path, which is
    // logged. The empty console proves that for both calls.
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::deletePath(root, "missing")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::renamePath(root, "missing", "other")));
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::renamePath(root, "b/x.txt", "b/z.txt")));
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::deletePath(root, "b")));
    EXPECT_FALSE(QFileInfo::exists(root + "/b"));

    // An empty path means the whole project here, though deletePath refuses it. The result holds
    // files only, relative to the root and in sorted order; a file's own path gives just that
    // file, and a missing path gives an empty list.
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::listFilePathsRecursive(root, "")), (QStringList{"a/sub/y.txt", "a/x.txt"}));
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::listFilePathsRecursive(root, "a/x.txt")), QStringList{"a/x.txt"});
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::listFilePathsRecursive(root, "nope")), QStringList{});

    write(root + "/README", "");
    write(root + "/README copy", "");
    write(root + "/notes.txt", "");
    write(root + "/notes copy.txt", "");
    // The first copy has no number and counting starts at 2: with README and "README copy" taken,
    // the next free name is "README copy 2". The suffix goes in front of the extension, but the
    // leading dot of ".env" does not start an extension, so " copy" goes to the end there.
    EXPECT_EQ(ProjectWorkspaceHelper::uniqueSiblingPath(root, "", "README"), "README copy 2");
    EXPECT_EQ(ProjectWorkspaceHelper::uniqueSiblingPath(root, "", "notes.txt"), "notes copy 2.txt");
    EXPECT_EQ(ProjectWorkspaceHelper::uniqueSiblingPath(root, "a", "x.txt"), "a/x copy.txt");
    write(root + "/.env", "");
    EXPECT_EQ(ProjectWorkspaceHelper::uniqueSiblingPath(root, "", ".env"), ".env copy");

    EXPECT_EQ(ProjectWorkspaceHelper::joinPath("", " name "), "name");
    EXPECT_EQ(ProjectWorkspaceHelper::parentFolderForPath("top.txt"), "");
    EXPECT_EQ(ProjectWorkspaceHelper::fileNameForPath("a\\b.txt"), "b.txt");
}

// A name with a NUL would reach the system cut short at it ("b.txt\0x" is
// "b.txt" there), and a create or a rename onto an existing entry would
// replace it: neither reaches the disk, and what was there stays.
TEST_F(WorkspaceOps, CreateAndRenameNeverReplaceAnEntry)
{
    write(root + "/lib/a.txt", "a");
    write(root + "/lib/b.txt", "b");
    QDir().mkpath(root + "/lib/folder");
    // Built from parts because a QString made from a plain literal would stop at the NUL and give
    // the harmless "lib/b.txt".
    const QString nul = QString("lib/b.txt") + QChar(0) + "x";
    ConsoleCapture console;
    EXPECT_EQ(safeJoin(root, nul), std::nullopt);
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::createEmptyFile(root, nul, "new")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::createEmptyFile(root, "lib/folder", "new")));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::createDirectory(root, QString("lib/b.txt") + QChar(0))));
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::writeFile(root, nul, "new", true, true)));
    // A plain system rename of a file onto another file replaces it without a word on Unix, so the
    // existing target has to be noticed beforehand.
    for (const QString& onto : {QString("lib/b.txt"), nul, QString("lib/folder")})
        EXPECT_FALSE(runTask(ProjectWorkspaceHelper::renamePath(root, "lib/a.txt", onto))) << onto.toStdString();
    EXPECT_FALSE(runTask(ProjectWorkspaceHelper::renamePath(root, "lib/folder", "lib/b.txt")));
    EXPECT_EQ(bytesOf(root + "/lib/a.txt"), "a");
    EXPECT_EQ(bytesOf(root + "/lib/b.txt"), "b");
    EXPECT_TRUE(QFileInfo(root + "/lib/folder").isDir());
    // Hidden entries are included, so a temporary file left behind by a refused operation would
    // show up as well.
    EXPECT_EQ(QDir(root + "/lib").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"a.txt", "b.txt", "folder"}));
    // A free name still takes the file.
    EXPECT_TRUE(runTask(ProjectWorkspaceHelper::renamePath(root, "lib/a.txt", "lib/c.txt")));
    EXPECT_EQ(bytesOf(root + "/lib/c.txt"), "a");
}

TEST_F(WorkspaceOps, DiskFolderMatchesCloudSources)
{
    const auto file = [](const QString& path, const QString& content = {}) {
        return FileModel{"", "p", path, content, "text", {}};
    };
    write(root + "/pubspec.yaml", "name: shop\n");
    ConsoleCapture console;
    // The package name in the cloud's pubspec is compared with the one on disk, and a mismatch is
    // logged with both names.
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, {file("pubspec.yaml", "name: other\n")}, {}));
    EXPECT_TRUE(console.contains("linked folder pubspec name \"shop\" != project package \"other\""));
    EXPECT_TRUE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, {file("pubspec.yaml", "name: shop\n")}, {}));
    // Without cloud files the project's own name is compared with the pubspec's. "Shop" matches
    // "shop", so letter case does not count.
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, {}, QString("Other Name")));
    EXPECT_TRUE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, {}, QString("Shop")));
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(dir.path() + "/missing", {}, {}));

    // Only the first 20 sample files are probed.
    QList<FileModel> cloud;
    // The twenty missing files fill the sample, so present.dart at index 20 is not probed and the
    // folder does not match. Removing one entry moves it to index 19, the last one probed, and a
    // single hit is enough.
    for (int i = 0; i < 20; ++i)
        cloud << file(QString("lib/missing_%1.dart").arg(i));
    cloud << file("lib/present.dart");
    write(root + "/lib/present.dart", "x");
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, cloud, {}));
    cloud.removeFirst();
    EXPECT_TRUE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, cloud, {}));
    // A cloud path that climbs out of the folder is no hit.
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(root, {file("../outside/secret.txt")}, {}));

    write(root + "/package.json", R"({"name":"site"})");
    // lib/present.dart exists on disk and would be a hit, yet the differing package names decide
    // first.
    EXPECT_FALSE(ProjectWorkspaceHelper::diskPathMatchesProjectSources(
        root, {file("package.json", R"({"name":"other"})"), file("lib/present.dart")}, {}));
}
