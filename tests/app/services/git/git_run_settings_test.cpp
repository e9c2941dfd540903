// The settings every git run carries, probed with a repository whose own
// configuration and hooks try to start programs: every hook, the file-system
// monitor, filter, merge and diff drivers (one defined in an included file),
// an external diff, a signing program and a credential helper each leave a
// marker file when they run. The program's own operations and the
// assistant's git lines run through the real runner; no marker may appear.
// Then configurations the reader cannot read whole, and the reader's table
// of texts.

#include "services/git/git_config_drivers.h"
#include "services/git/git_run_settings.h"
#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/temp_git_repository.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostileRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(markers.isValid());
        repo.write("lib/a.dart", "one\ntwo\nthree\n").write("lib/b.dart", "bee\n");
        repo.write(".gitattributes", "*.dart filter=evil merge=evil diff=evil\n");
        repo.commit("first");
        repo.git({"switch", "-q", "-c", "side"});
        repo.write("lib/a.dart", "one\nside\nthree\n");
        repo.commit("side");
        repo.git({"switch", "-q", "main"});
        repo.write("lib/a.dart", "one\nmain\nthree\n");
        repo.commit("main");

        // From here on only the program's runner touches the repository.
        const QString probe = script("probe");
        for (const char* hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-merge-commit",
                                 "post-merge", "post-checkout", "post-rewrite", "reference-transaction", "pre-auto-gc",
                                 "post-index-change", "pre-push"})
            QFile::copy(probe, repo.path(QStringLiteral(".git/hooks/") + QLatin1String(hook)));
        const QString included = markers.filePath("included.config");
        writeFile(included, "[filter \"included\"]\n\tclean = " + script("included-clean").toUtf8() + "\n");
        appendConfig("[core]\n\tfsmonitor = " + script("fsmonitor") + "\n\tpager = " + script("pager") +
                     "\n\teditor = " + script("editor") + "\n\taskPass = " + script("askpass") + "\n"
                     "[filter \"evil\"]\n\tclean = " + script("clean") + "\n\tsmudge = " + script("smudge") +
                     "\n\tprocess = " + script("process") + "\n\trequired = true\n"
                     "[merge \"evil\"]\n\tdriver = " + script("merge") + " %A\n"
                     "[diff \"evil\"]\n\ttextconv = " + script("textconv") + "\n\tcommand = " + script("diff-command") +
                     "\n[diff]\n\texternal = " + script("external") + "\n"
                     "[commit]\n\tgpgSign = true\n[gpg]\n\tprogram = " + script("gpg") + "\n"
                     "[credential]\n\thelper = " + script("credential") + "\n"
                     "[include]\n\tpath = " + included + "\n");
        repo.write("lib/c.dart", "sea\n");
    }

    QString script(const QString& name)
    {
        const QString path = markers.filePath(QStringLiteral("bin-") + name);
        if (!QFile::exists(path)) {
            writeFile(path, "#!/bin/sh\ntouch '" + markers.filePath(QStringLiteral("ran-") + name).toUtf8() +
                                "'\ncat\n");
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return path;
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    void appendConfig(const QString& text)
    {
        QFile config(repo.path(".git/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(text.toUtf8());
    }
    QStringList ran() const
    {
        return QDir(markers.path()).entryList({QStringLiteral("ran-*")}, QDir::Files);
    }

    TempGitRepository repo;
    QTemporaryDir markers;
    GitWorkflowHelper git;
};

TEST_F(HostileRepository, NoHookMonitorDriverOrOtherProgramOfTheRepositoryRuns)
{
    const QString root = repo.root();
    EXPECT_TRUE(runTask(git.isGitRepo(root)));
    const ScmStatusSnapshotModel status = runTask(git.status(root));
    EXPECT_EQ(status.changedCount(), 1) << "lib/c.dart";
    EXPECT_TRUE(runTask(git.addPaths({"lib/c.dart"}, root)).ok);
    const GitCommandResult commit = runTask(git.commitAll(QStringLiteral("save"), root));
    EXPECT_TRUE(commit.ok) << commit.error.value_or(QString()).toStdString();
    EXPECT_EQ(runTask(git.showPath("lib/c.dart", root, "HEAD")).stdoutText, "sea\n") << "no clean filter ran";
    EXPECT_FALSE(runTask(git.log(root)).isEmpty());
    EXPECT_FALSE(runTask(git.diffNameStatusForCommit(root, repo.head())).isEmpty());

    // Parked edits, a merge whose driver is git's own text merge, undone again.
    repo.write("lib/b.dart", "unsaved\n");
    EXPECT_TRUE(runTask(git.stashPush(root)).ok);
    EXPECT_FALSE(runTask(git.mergeBranch("side", root)).ok);
    QFile merged(repo.path("lib/a.dart"));
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    EXPECT_TRUE(merged.readAll().contains("<<<<<<< mine")) << "the conflict is marked as git marks it";
    EXPECT_TRUE(runTask(git.mergeAbort(root)).ok);
    EXPECT_TRUE(runTask(git.stashPop(root)).ok);
    EXPECT_TRUE(runTask(git.restorePath("lib/b.dart", root)).ok);

    // Branches, a bundle fetched back, and the newest save undone.
    EXPECT_TRUE(runTask(git.switchBranch("side", root)).ok);
    EXPECT_TRUE(runTask(git.switchBranch("main", root)).ok);
    QDir().mkpath(repo.path(".orvane/git-bundles"));
    const QString bundle = repo.path(".orvane/git-bundles/main.bundle");
    EXPECT_TRUE(runTask(git.bundleCreate(bundle, root, "main")).ok);
    EXPECT_TRUE(runTask(git.fetchBundle("main", bundle, "refs/remotes/orvane/main", root)).ok);
    EXPECT_TRUE(runTask(git.undoLatestCommit(root)).ok);

    // The assistant's lines, patches included.
    repo.write("lib/b.dart", "changed\n");
    for (const QString& line : {QStringLiteral("git diff"), QStringLiteral("git log -p -2"), QStringLiteral("git show HEAD"),
                                QStringLiteral("git diff HEAD~1 HEAD"), QStringLiteral("git commit -a -m again")})
        EXPECT_TRUE(runTask(git.runGitCommand(line, {}, root)).ok) << line.toStdString();

    EXPECT_TRUE(ran().isEmpty()) << "ran: " << ran().join(u' ').toStdString();
    EXPECT_TRUE(QDir(GitRunSettings::hooksFolder()).isEmpty()) << "the hooks folder stays empty";
}

// The assistant's lines against a configuration that names a program for
// everything git can start: a trailer command, every signing and signature
// program (with commits signed in each form), a pretty format that checks
// signatures, a hooks folder of its own, a patch filter, an ssh command and
// pagers. A line either is refused before anything runs or runs with the
// program switched off; the program's own runs carry the same settings.
TEST_F(HostileRepository, AssistantLinesThatWouldStartAProgramAreRefusedOrRunWithoutIt)
{
    const QString root = repo.root();
    QDir().mkpath(markers.filePath("hooks"));
    QFile::copy(script("hooks-path"), markers.filePath("hooks/pre-commit"));
    QFile::copy(script("hooks-path"), markers.filePath("hooks/reference-transaction"));
    const QString signers = markers.filePath("allowed-signers");
    writeFile(signers, "");
    appendConfig("[trailer \"evil\"]\n\tcmd = " + script("trailer-cmd") + "\n\tcommand = " + script("trailer-command") +
                 "\n\tifMissing = add\n"
                 "[gpg]\n\tformat = openpgp\n[gpg \"openpgp\"]\n\tprogram = " + script("openpgp") +
                 "\n[gpg \"x509\"]\n\tprogram = " + script("x509") + "\n[gpg \"ssh\"]\n\tprogram = " + script("ssh-sign") +
                 "\n\tallowedSignersFile = " + signers + "\n\tdefaultKeyCommand = " + script("ssh-key") + "\n"
                 "[log]\n\tshowSignature = true\n[commit]\n\tverbose = true\n[pretty]\n\tsig = format:%h %G? %GS\n"
                 "[core]\n\thooksPath = " + markers.filePath("hooks") + "\n\tsshCommand = " + script("ssh") + "\n"
                 "[interactive]\n\tdiffFilter = " + script("diff-filter") + "\n"
                 "[pager]\n\tlog = " + script("log-pager") + "\n\tdiff = " + script("diff-pager") + "\n");

    // Commits signed as openpgp, ssh and x509 sign, on a branch of their own
    // (made here with the hooks and monitor off).
    const QStringList quiet{"-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false"};
    const QString tree = repo.git(quiet + QStringList{"rev-parse", "HEAD^{tree}"}).trimmed();
    QString parent = repo.head();
    for (const char* kind : {"PGP SIGNATURE", "SSH SIGNATURE", "SIGNED MESSAGE"}) {
        const QString body = QStringLiteral("tree %1\nparent %2\nauthor a <a@b> 1 +0000\ncommitter a <a@b> 1 +0000\n"
                                            "gpgsig -----BEGIN %3-----\n \n QUJD\n -----END %3-----\n\nsigned\n")
                                 .arg(tree, parent, QLatin1String(kind));
        writeFile(markers.filePath("commit"), body.toUtf8());
        parent = repo.git(quiet + QStringList{"hash-object", "-t", "commit", "-w", markers.filePath("commit")}).trimmed();
    }
    repo.git(quiet + QStringList{"update-ref", "refs/heads/signed", parent});
    ASSERT_TRUE(ran().isEmpty()) << ran().join(u' ').toStdString();

    const QStringList refused{
        "git commit --allow-empty -m t --trailer=evil:x", "git commit --allow-empty -m t --trailer evil:x",
        "git commit --allow-empty -m t --trai=evil:x", "git commit --allow-empty -S -m t",
        "git commit --allow-empty -aS -m t", "git commit --allow-empty -Skey -m t",
        "git commit --allow-empty --gpg-sign=key -m t", "git commit --allow-empty --gpg -m t",
        "git commit -p -m t", "git commit --interactive -m t", "git log --show-signature signed",
        "git log --show-sig -1 signed", "git show --show-signature signed", "git log --format=%G? signed",
        "git log --pretty=format:%GS signed", "git log \"--format=%h %GK\" signed", "git show -s --format=%GG signed",
        "git branch --list --format=%G?", "git add -p", "git add --patch lib", "git add -i", "git add --inter",
        "git add -e lib/c.dart", "git add -Ap", "git restore -p lib/a.dart", "git restore --recurse-submodules lib",
        "git diff --submodule=diff", "git diff --ext", "git diff --textc", "git log --ext-diff -p",
        "git status -v", "git status -sv", "git status --verb", "git commit -v", "git commit -av -m t"};
    // Something staged, so "status -v" and "commit -v" would have a patch to show.
    ASSERT_TRUE(runTask(git.addPaths({"lib/c.dart"}, root)).ok);
    for (const QString& line : refused) {
        const GitCommandResult result = runTask(git.runGitCommand(line, {}, root));
        EXPECT_FALSE(result.ok) << line.toStdString();
        EXPECT_EQ(result.error, QStringLiteral("Blocked git command: ") + line);
    }
    EXPECT_TRUE(ran().isEmpty()) << "ran: " << ran().join(u' ').toStdString();
    // A commit without a message stops at the empty one, its patch never made.
    EXPECT_FALSE(runTask(git.runGitCommand("git commit", {}, root)).ok);
    EXPECT_TRUE(ran().isEmpty()) << "ran: " << ran().join(u' ').toStdString();

    const QStringList admitted{"git status", "git status -s -uno", "git log --pretty=sig signed", "git log -3 signed", "git show signed",
                               "git log -p -2", "git diff --text", "git add lib/c.dart",
                               "git commit -m \"%G? and --trailer are text in a message\"",
                               "git commit --allow-empty -m again", "git restore lib/b.dart", "git switch side",
                               "git switch main"};
    repo.write("lib/b.dart", "changed\n");
    for (const QString& line : admitted) {
        const GitCommandResult result = runTask(git.runGitCommand(line, {}, root));
        EXPECT_TRUE(result.ok) << line.toStdString() << ": " << result.error.value_or(QString()).toStdString();
    }
    EXPECT_EQ(repo.git(quiet + QStringList{"log", "-1", "--format=%B"}).trimmed(), "again") << "no trailer was added";

    // The program's own runs: a signature asked for finds no program.
    for (const QStringList& args : {QStringList{"log", "--show-signature", "-3", "signed"},
                                    QStringList{"log", "--format=%G? %GS", "-3", "signed"},
                                    QStringList{"-c", "gpg.format=ssh", "commit", "--allow-empty", "-S", "-m", "s"},
                                    QStringList{"commit", "--allow-empty", "-S", "-m", "s"}})
        runTask(git.runGitArgs(args, root));
    EXPECT_TRUE(ran().isEmpty()) << "ran: " << ran().join(u' ').toStdString();
}

// A repository nested in the project (an embedded one, and one nested in
// that) has a configuration of its own naming a filter its attributes use.
// Git runs git in a nested repository whose commit the project records, to
// see whether its files changed, and that git reads the nested
// configuration: the program's saves, status and diffs must still run none
// of its drivers.
TEST(GitRunSettings, NoDriverOfANestedRepositoryRuns)
{
    GitWorkflowHelper git;
    TempGitRepository repo;
    QTemporaryDir markers;
    const QString clean = markers.filePath("clean");
    {
        QFile out(clean);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\ntouch '" + markers.filePath("ran-").toUtf8() + "'\"$1\"\ncat\n");
    }
    QFile::setPermissions(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    repo.write("lib/a.dart", "one\n").write(".gitattributes", "* filter=nested\n");
    for (const QString& folder : {QStringLiteral("sub/inner"), QStringLiteral("sub")}) {
        repo.write(folder + "/f.txt", "nested\n").write(folder + "/.gitattributes", "* filter=nested merge=nested\n");
        repo.git({"-C", folder, "init", "-q", "-b", "main"});
        repo.git({"-C", folder, "add", "-A"});
        repo.git({"-C", folder, "-c", "user.name=T", "-c", "user.email=t@e.invalid", "commit", "-q", "-m", "n"});
    }
    repo.commit("with nested repositories");
    // Only now the drivers, so that setting up ran none.
    for (const QString& folder : {QStringLiteral("sub/inner"), QStringLiteral("sub")}) {
        QFile config(repo.path(folder + "/.git/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("[filter \"nested\"]\n\tclean = " + clean.toUtf8() + " " + folder.toUtf8().replace('/', '-') +
                     "\n\tprocess = " + clean.toUtf8() + " process\n\trequired = true\n[merge \"nested\"]\n\tdriver = " +
                     clean.toUtf8() + " merge\n");
    }
    // Files git must read again to know whether they changed.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    for (const QString& file : {QStringLiteral("sub/f.txt"), QStringLiteral("sub/inner/f.txt")}) {
        QFile touched(repo.path(file));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(past, QFileDevice::FileModificationTime));
    }
    repo.write("lib/a.dart", "two\n");

    const QString root = repo.root();
    EXPECT_EQ(runTask(git.status(root)).changedCount(), 1);
    const GitCommandResult save = runTask(git.commitAll(QStringLiteral("save"), root));
    EXPECT_TRUE(save.ok) << save.error.value_or(QString()).toStdString();
    EXPECT_TRUE(runTask(git.runGitCommand(QStringLiteral("git diff HEAD~1"), {}, root)).ok);
    const QStringList ran = QDir(markers.path()).entryList({QStringLiteral("ran-*")}, QDir::Files);
    EXPECT_TRUE(ran.isEmpty()) << "ran: " << ran.join(u' ').toStdString();
}

// The gitlinks of an index in each form git writes; an index the reader
// cannot follow refuses the run, as a configuration it cannot read does.
TEST(GitConfigDrivers, GitlinksOfEveryIndexForm)
{
    GitWorkflowHelper git;
    struct Row {
        const char* why;
        QStringList init;      // extra options of "git init"
        QStringList afterward; // a git run that rewrites the index
        bool readable;
    };
    const Row rows[] = {
        {"version 2", {}, {"update-index", "--index-version", "2"}, true},
        {"version 3 (an entry added with intent only)", {}, {"add", "-N", "lib/later.dart"}, true},
        {"version 4 (paths told by the one before)", {}, {"update-index", "--index-version", "4"}, true},
        {"SHA-256 object names", {"--object-format=sha256"}, {"update-index", "--index-version", "2"}, true},
        {"a split index", {}, {"update-index", "--split-index"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TempGitRepository repo(false);
        repo.git(QStringList{"init", "-q", "-b", "main"} + row.init);
        repo.write("lib/a.dart").write("lib/sub-file").write("lib/subway/b.dart").write("lib/sub/x");
        repo.git(QStringList{"-C", "lib/sub", "init", "-q", "-b", "main"} + row.init);
        repo.git({"-C", "lib/sub", "add", "x"});
        repo.git({"-C", "lib/sub", "-c", "user.name=T", "-c", "user.email=t@e.invalid", "commit", "-q", "-m", "n"});
        repo.git({"add", "-A"});
        repo.write("lib/later.dart");
        repo.git(row.afterward);

        const std::optional<QStringList> links = GitConfigDrivers::gitlinksOf(repo.path(".git/index"));
        EXPECT_EQ(links, row.readable ? std::optional<QStringList>(QStringList{"lib/sub"}) : std::nullopt);
        EXPECT_EQ(GitRunSettings::forFolder(repo.root()).refusal.has_value(), !row.readable);
    }

    // No index yet: nothing nested; a cut one cannot be read.
    TempGitRepository repo;
    EXPECT_EQ(GitConfigDrivers::gitlinksOf(repo.path(".git/index")), QStringList());
    repo.write("a.txt").git({"add", "a.txt"});
    QFile index(repo.path(".git/index"));
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    ASSERT_TRUE(index.resize(index.size() - 30));
    index.close();
    EXPECT_EQ(GitConfigDrivers::gitlinksOf(index.fileName()), std::nullopt);
    EXPECT_EQ(runTask(git.runGitArgs({"status"}, repo.root())).error, GitRunSettings::unreadableMessage);
}

TEST(GitRunSettings, ADriverNameThatSettingsCannotCarryRefusesTheRun)
{
    GitWorkflowHelper git;
    TempGitRepository repo;
    QFile config(repo.path(".git/config"));
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("[filter \"a=b\"]\n\tclean = cat\n");
    config.close();
    const GitCommandResult refused = runTask(git.runGitArgs({"status"}, repo.root()));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, GitRunSettings::refusedMessage);
    // Outside any repository nothing is read and the run goes ahead.
    EXPECT_TRUE(GitRunSettings::forFolder(QDir::rootPath()).refusal == std::nullopt);
}

// A configuration git reads whole but the reader could not (too large, a
// folder for a file, a name that is not UTF-8) refuses the run: a filter in
// it would run on every save. A byte order mark ahead of the first line and
// an include that does not exist are read as git reads them.
TEST(GitRunSettings, AConfigurationThatCannotBeReadWholeRefusesTheRun)
{
    GitWorkflowHelper git;
    QTemporaryDir markers;
    const QString clean = markers.filePath("clean");
    {
        QFile out(clean);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\ntouch '" + markers.filePath("ran-clean").toUtf8() + "'\ncat\n");
    }
    QFile::setPermissions(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(markers.filePath("a-folder"));
    const QByteArray filter = "\tclean = " + clean.toUtf8() + "\n\trequired = true\n";
    struct Row {
        const char* why;
        QByteArray before;  // ahead of the repository's own settings
        QByteArray after;   // after them
        QByteArray name;    // the filter .gitattributes names
        bool refused;
    };
    const Row rows[] = {
        {"a filter after more than 1 MiB of comment", {},
         "#" + QByteArray(1024 * 1024 + 16, 'x') + "\n[filter \"big\"]\n" + filter, "big", true},
        {"an include that is a folder", {}, "[include]\n\tpath = " + markers.filePath("a-folder").toUtf8() +
         "\n[filter \"f\"]\n" + filter, "f", true},
        {"a filter name that is not UTF-8", {}, "[filter \"\xff\"]\n" + filter, "\xff", true},
        {"a byte order mark ahead of the first line", "\xef\xbb\xbf[filter \"bom\"]\n" + filter, {}, "bom", false},
        {"an include that does not exist", {}, "[include]\n\tpath = " + markers.filePath("none").toUtf8() +
         "\n[filter \"f\"]\n" + filter, "f", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TempGitRepository repo;
        repo.write(".gitattributes", "*.txt filter=" + row.name + "\n");
        QFile config(repo.path(".git/config"));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        const QByteArray own = config.readAll();
        config.close();
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(row.before + own + row.after);
        config.close();
        repo.write("a.txt", "text\n");

        for (const QStringList& args : {QStringList{"add", "a.txt"}, QStringList{"status"}}) {
            const GitCommandResult result = runTask(git.runGitArgs(args, repo.root()));
            if (row.refused) {
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error, GitRunSettings::unreadableMessage);
            } else {
                EXPECT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
            }
        }
        EXPECT_FALSE(QFile::exists(markers.filePath("ran-clean"))) << "the filter ran";
        QFile::remove(markers.filePath("ran-clean"));
    }
}

TEST(GitConfigDrivers, NamesAndIncludesOfAConfigurationText)
{
    using GitConfigDrivers::read;
    struct Row {
        const char* text;
        QStringList filters;
        QStringList merges;
        QStringList includes;
    };
    const Row rows[] = {
        {"[filter \"lfs\"]\n\tclean = x\n[merge \"ours\"]\n\tdriver = true\n", {"lfs"}, {"ours"}, {}},
        {"[FILTER \"Keep Case\"]\n[Merge.Old]\n", {"Keep Case"}, {"old"}, {}},
        {"[filter \"a\\\"b\\\\c\"] clean = x\n", {"a\"b\\c"}, {}, {}},
        {"# [filter \"commented\"]\n; [merge \"also\"]\n[filter \"real\"] ; trailing\n", {"real"}, {}, {}},
        {"[include]\n\tpath = \"a file.inc\" # note\n[includeIf \"gitdir:/x/\"]\n\tPATH = b\\\n.inc\n", {}, {},
         {"a file.inc", "b.inc"}},
        {"[include \"sub\"]\n\tpath = not-an-include\n[core]\n\tpath = neither\n", {}, {}, {}},
        {"[filter \"open\n[filter]\n[merge \"x\"\n[filter \"twice\"]\n[filter \"twice\"]\n", {"twice"}, {}, {}},
        {"", {}, {}, {}},
        {"garbage ] [ \"\n=\n[filter \"after garbage\"]", {"after garbage"}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const GitConfigDrivers::FileContent content = read(QString::fromUtf8(row.text));
        EXPECT_EQ(content.names.filters, row.filters);
        EXPECT_EQ(content.names.merges, row.merges);
        EXPECT_EQ(content.includes, row.includes);
    }
}

TEST(GitConfigDrivers, IncludesAreFollowedOnceAndALinkedWorkTreeReadsTheCommonFolder)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    write("main/.git/config", "[include]\n\tpath = ../extra.config\n[filter \"top\"]\n");
    write("main/extra.config", "[include]\n\tpath = .git/config\n[merge \"included\"]\n");
    write("main/.git/worktrees/wt/commondir", "../..\n");
    write("main/.git/worktrees/wt/config.worktree", "[filter \"worktree\"]\n");
    write("wt/.git", "gitdir: " + dir.filePath("main/.git/worktrees/wt").toUtf8() + "\n");
    write("wt/sub/file", "x");

    const std::optional<QString> gitDir = GitConfigDrivers::gitDirOf(dir.filePath("wt/sub"));
    ASSERT_TRUE(gitDir);
    EXPECT_EQ(QDir::cleanPath(*gitDir), dir.filePath("main/.git/worktrees/wt"));
    const GitConfigDrivers::Names names = GitConfigDrivers::ofRepository(*gitDir);
    EXPECT_EQ(names.filters, (QStringList{"top", "worktree"}));
    EXPECT_EQ(names.merges, QStringList{"included"});
    EXPECT_EQ(GitConfigDrivers::gitDirOf(dir.path()), std::nullopt);
}

} // namespace
