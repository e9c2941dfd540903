// Local extensions: the manifest as read, which folders load and how their
// commands land in the palette's registry, and what running a command leaves
// for the user: a script's first line, its failure, a missing or escaping
// script, the project's trust asked once for the whole folder, the checked
// bytes run whatever changes meanwhile, the sandbox, and the limit ending
// everything the script started.

#include "services/ide/orvane_extension_host.h"

#include "infra/file_system/folder_snapshot.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/settings/app_paths.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/ide/ide_command_registry.h"
#include "services/ide/orvane_extension_sandbox.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using Json = nlohmann::ordered_json;

// Plays the user who is asked about a project's script. True is a yes, false a refusal, and an
// empty answer means that the question could not be put. Every question is kept, so the tests can
// count them and read what they said.
class AnsweringNeighbours final : public OrvaneExtensionHostNeighbours {
public:
    std::optional<bool> answer = true;
    QStringList asked;
    QList<OrvaneExtensionScriptQuestion> questions;
    // Runs while the question is open, before the answer.
    std::function<void()> whileAsked;
    QCoro::Task<std::optional<bool>> confirmProjectScript(OrvaneExtensionScriptQuestion question) override
    {
        asked << question.extension.id + u'|' + question.commandTitle + u'|' + question.script;
        questions << question;
        // Runs after the question is recorded and before the answer goes out, so a test can change
        // files at the moment when the host is waiting.
        if (whileAsked)
            whileAsked();
        const std::optional<bool> given = answer;
        co_return given;
    }
};

// The processes whose command line holds `word`, by pid.
QList<qint64> processesWith(const QByteArray& word)
{
    // Walks /proc, where the folders with a number for a name are processes, and looks for a whole
    // argument equal to the word, not a part of one.
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        // The arguments in this file are separated by null characters. A process may end between
        // the listing and the opening; the file then fails to open and the entry is skipped. A
        // process that has ended but was not yet collected has an empty command line and doesn't
        // count.
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(word))
            found << pid;
    }
    return found;
}

// Asks the program's own check, so the tests expect a sandbox exactly where the host would use
// one.
bool sandboxRunsHere()
{
    return runTask(OrvaneExtensionSandbox::availability()).available;
}

QString readExtensionFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as an empty text, so a missing file fails a comparison
    // with real content.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a real host over temporary folders: one project, one application folder and one store for
// the consents. A test writes manifests and scripts, reloads, then runs commands through the
// registry and reads the message the host left. Only the user's answer is faked.
class ExtensionHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test's body, so no test writes into a folder that was
        // never made.
        ASSERT_TRUE(m_dir.isValid());
        // The store is opened in a coroutine, and the host keeps its consents there, so it must be
        // ready before the first command runs.
        runTask(m_storage.init());
        ASSERT_TRUE(m_storage.isReady());
        // The folder is set for the whole process, not for this host, which is why TearDown has to
        // take it back.
        OrvaneExtensionHost::Testing::setApplicationFolder(appSupport());
        m_neighbours = std::make_shared<AnsweringNeighbours>();
        m_host.setNeighbours(m_neighbours);
        QDir().mkpath(projectRoot());
    }
    void TearDown() override
    {
        OrvaneExtensionHost::Testing::setApplicationFolder(std::nullopt);
        // A consent is filed under a key made from the project's path; it is removed so that it
        // doesn't outlive the project's folder.
        ProjectTrustStore::forgetProject(m_storage, CursorProjectConfigHelper::trustKey(projectRoot()));
    }

    QString projectRoot() const { return m_dir.filePath(QStringLiteral("project")); }
    QString appSupport() const { return m_dir.filePath(QStringLiteral("support")); }
    QString projectExtension(const QString& folder) const
    {
        return projectRoot() + QStringLiteral("/.orvane/extensions/") + folder;
    }
    QString appExtension(const QString& folder) const { return appSupport() + QStringLiteral("/extensions/") + folder; }

    static void writeManifest(const QString& folder, const Json& manifest)
    {
        writeTreeFile(folder + QStringLiteral("/orvane.extension.json"), QByteArray::fromStdString(manifest.dump()));
    }
    static void writeScript(const QString& path, const QByteArray& text)
    {
        writeTreeFile(path, text);
        // The permissions come after the write, as the file has to exist. A script without an
        // ending, started through its "#!" line, needs the right to execute.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An application extension "tools" with one command "go" running `script`.
    void appCommand(const QString& script, const std::optional<QString>& message = std::nullopt)
    {
        // The extension's id and the command's id are joined with a dot in the registry, so this
        // command is found as "tools.go".
        Json command{{"id", "go"}, {"title", "Go"}, {"script", script.toStdString()}};
        // The key is left out when there is no message, so the manifest reads as one that never
        // had it.
        if (message)
            command["message"] = message->toStdString();
        // The array is spelled out because the JSON library reads a braced list of pairs that
        // start with a text as an object.
        writeManifest(appExtension(QStringLiteral("tools")),
                      Json{{"id", "tools"}, {"contributes", {{"commands", Json::array({command})}}}});
    }

    // Without a root the host reloads as if no project were open, and only the application's
    // folder is left to scan.
    void reload(const std::optional<QString>& root) { runTask(m_host.reload(root)); }
    // Returns a copy, so a definition held by a test stays usable after the registry changes.
    std::optional<IdeCommandDefinition> registered(const QString& id) const
    {
        for (const IdeCommandDefinition& command : m_registry.commands())
            if (command.id == id)
                return command;
        return std::nullopt;
    }
    // Runs the registered command as the palette does and takes its message.
    std::optional<QString> run(const QString& id)
    {
        // Looked up anew for each run, as a reload may have replaced the definition.
        const std::optional<IdeCommandDefinition> command = registered(id);
        EXPECT_TRUE(command.has_value()) << qPrintable(id);
        // An EXPECT doesn't stop the test, so the empty optional has to be handled before it is
        // used below.
        if (!command)
            return std::nullopt;
        // The script runs as a process of its own and its end arrives as an event, so the event
        // loop is kept turning until the task is done.
        runTaskWaiting(command->run(IdeCommandInvocation{}),
                       [](const bool& done) { return processEventsWhile([&] { return !done; }); });
        return m_host.consumeLastUserMessage();
    }
    // Counts all entries with the id, since a lookup that stops at the first would hide a command
    // registered twice.
    int countOf(const QString& id) const
    {
        int count = 0;
        for (const IdeCommandDefinition& command : m_registry.commands())
            count += command.id == id ? 1 : 0;
        return count;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<AnsweringNeighbours> m_neighbours;
    // The host registers into this registry, so it is made first.
    IdeCommandRegistry m_registry;
    // The store of the project scripts' consents, in a folder of its own.
    QTemporaryDir m_storeFolder;
    // The folder is declared before the store, so it exists when the store opens and is deleted
    // only after the store is gone.
    GetStorageHelper m_storage{m_storeFolder.path()};
    OrvaneExtensionHost m_host{m_registry, m_storage};
};

TEST(ExtensionManifest, ReadsEveryValueAsTextAndDropsWhatHasNoId)
{
    const Json json = Json::parse(R"({
        "id": 7, "version": 2,
        "activationEvents": ["onProject:opened", 3],
        "contributes": {
            "commands": [
                {"id": 1, "title": 2.5, "category": true, "script": "run.sh"},
                {"title": "no id"},
                {"id": "", "title": "empty id"},
                "not an object",
                {"id": "plain"}
            ],
            "themes": [{"id": "dark"}, {"label": "nameless"}, {"id": "light", "label": "Light", "path": "l.json"}]
        }
    })");
    const OrvaneExtensionManifest manifest = OrvaneExtensionManifest::fromJson(json, QStringLiteral("/ext"));
    EXPECT_EQ(manifest.id, "7");
    EXPECT_EQ(manifest.name, "7") << "a missing name is the id";
    EXPECT_EQ(manifest.path, "/ext");
    EXPECT_EQ(manifest.activationEvents, (QStringList{"onProject:opened", "3"}));
    // Five entries, two left: the ones with no id, with an empty id and of the wrong kind are
    // dropped. The number 1 is kept as the text "1".
    ASSERT_EQ(manifest.contributes.commands.size(), 2);
    const OrvaneExtensionCommandContribution& first = manifest.contributes.commands[0];
    EXPECT_EQ(first.id, "1");
    EXPECT_EQ(first.title, "2.5");
    EXPECT_EQ(first.category, "true");
    EXPECT_EQ(first.script, "run.sh");
    EXPECT_EQ(first.message, std::nullopt);
    const OrvaneExtensionCommandContribution& plain = manifest.contributes.commands[1];
    EXPECT_EQ(plain.id, "plain");
    // A missing title is an empty text, whereas a missing category or message stays unset, so the
    // two can be told apart.
    EXPECT_EQ(plain.title, "");
    EXPECT_EQ(plain.category, std::nullopt);
    ASSERT_EQ(manifest.contributes.themes.size(), 2);
    // A theme without a label shows its id; the one that has only a label is dropped for want of
    // an id.
    EXPECT_EQ(manifest.contributes.themes[0].label, "dark");
    EXPECT_EQ(manifest.contributes.themes[1].path, "l.json");

    // Wrong kinds give nothing rather than failing.
    const OrvaneExtensionManifest odd = OrvaneExtensionManifest::fromJson(
        Json{{"activationEvents", "onProject:opened"}, {"contributes", {{"commands", {{"id", "x"}}}}}}, {});
    EXPECT_EQ(odd.id, "");
    EXPECT_EQ(odd.name, "");
    EXPECT_TRUE(odd.activationEvents.isEmpty());
    // The braces around the single pair make an object, not a list, so "commands" has the wrong
    // kind and gives no command.
    EXPECT_TRUE(odd.contributes.commands.isEmpty());
    // The whole section may have the wrong kind too; a list in place of an object counts as empty.
    EXPECT_TRUE(OrvaneExtensionContributes::fromJson(Json::array()).commands.isEmpty());
}

TEST_F(ExtensionHost, LoadsTheProjectsAndTheApplicationsExtensionsOnceEachWithTheActivationFilter)
{
    // The same command goes into three extensions. The registry tells them apart by the
    // extension's id in front, as in "plain.hello" and "opener.hello".
    const Json hello = Json::array({Json{{"id", "hello"}, {"title", "Say hello"}}});
    writeManifest(projectExtension(QStringLiteral("plain")),
                  Json{{"id", "plain"}, {"name", "Plain"}, {"contributes", {{"commands", hello}}}});
    writeManifest(projectExtension(QStringLiteral("opener")),
                  Json{{"id", "opener"}, {"activationEvents", {"onProject:opened"}}, {"contributes", {{"commands", hello}}}});
    writeManifest(projectExtension(QStringLiteral("other")),
                  Json{{"id", "other"}, {"activationEvents", {"onStartup"}}, {"contributes", {{"commands", hello}}}});
    // A manifest without an id can't name its commands, so it is not loaded, just like the broken
    // file and the folder without a manifest.
    writeManifest(projectExtension(QStringLiteral("nameless")), Json{{"name", "No id"}});
    writeTreeFile(projectExtension(QStringLiteral("broken")) + QStringLiteral("/orvane.extension.json"), "{ not json");
    writeTreeFile(projectExtension(QStringLiteral("without")) + QStringLiteral("/readme.txt"), "no manifest");
    // The same id in the application's folder: its command, scanned later, wins.
    writeManifest(appExtension(QStringLiteral("plain-too")),
                  Json{{"id", "plain"}, {"contributes", {{"commands", Json::array({Json{{"id", "hello"}, {"title", "Later hello"}}})}}}});
    // An "extensions" folder in the working folder is never scanned.
    writeManifest(m_dir.filePath(QStringLiteral("extensions/cwd")), Json{{"id", "cwd"}});
    // The working folder belongs to the whole process, so it is kept here and put back right after
    // the reloads.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir.path());

    reload(projectRoot());
    // The second reload must replace what the first one registered; the counts below would
    // otherwise be 2.
    reload(projectRoot());
    QDir::setCurrent(before);

    QStringList loaded;
    for (const OrvaneExtensionManifest& extension : m_host.extensions())
        loaded << extension.id;
    // Sorted, so that the check doesn't depend on the order in which the folders are scanned.
    loaded.sort();
    // Both extensions called "plain" stay in the list, although they share a single entry in the
    // registry.
    EXPECT_EQ(loaded, (QStringList{"opener", "plain", "plain"}));
    EXPECT_EQ(countOf("plain.hello"), 1);
    EXPECT_EQ(countOf("opener.hello"), 1);
    EXPECT_EQ(countOf("other.hello"), 0) << "another activation event with a project open";
    const std::optional<IdeCommandDefinition> hello2 = registered("plain.hello");
    ASSERT_TRUE(hello2.has_value());
    EXPECT_EQ(hello2->title, "Later hello");
    EXPECT_EQ(hello2->subtitle, "Extension: plain");
    // Neither the command nor the later manifest gives a category or a name, so the extension's id
    // fills in for both.
    EXPECT_EQ(hello2->category, "plain");
    EXPECT_EQ(hello2->keywords, (QStringList{"plain", "hello"}));
    EXPECT_EQ(hello2->extensionId, "plain");

    // Without a project every activation event loads; the project's go.
    reload(std::nullopt);
    EXPECT_EQ(countOf("opener.hello"), 0);
    EXPECT_EQ(countOf("plain.hello"), 1);
    // What is left is the application's "plain"; the three from the project's folder are gone,
    // their commands too.
    EXPECT_EQ(m_host.extensions().size(), 1);
}

TEST_F(ExtensionHost, OverlappingReloadsRunOneAfterAnother)
{
    writeManifest(appExtension(QStringLiteral("a")),
                  Json{{"id", "a"}, {"contributes", {{"commands", Json::array({Json{{"id", "x"}}})}}}});
    bool firstDone = false;
    bool secondDone = false;
    // Named, so that their captures outlive the tasks.
    auto runFirst = [&]() -> QCoro::Task<void> {
        auto reloading = m_host.reload(projectRoot());
        co_await reloading;
        firstDone = true;
    };
    auto runSecond = [&]() -> QCoro::Task<void> {
        auto reloading = m_host.reload(projectRoot());
        co_await reloading;
        secondDone = true;
    };
    // A QCoro task starts at once when called, so the second reload is asked for without waiting
    // for the first to finish.
    auto first = runFirst();
    auto second = runSecond();
    ASSERT_TRUE(processEventsWhile([&] { return !firstDone || !secondDone; }));
    // Two reloads mixed into each other could both add the extension; run one after the other,
    // they leave it there once.
    EXPECT_EQ(m_host.extensions().size(), 1);
    EXPECT_EQ(countOf("a.x"), 1);
}

TEST_F(ExtensionHost, AScriptsOutcomeBecomesTheMessage)
{
    const QString folder = appExtension(QStringLiteral("tools"));
    writeScript(folder + "/two.sh", "echo '  first line  '\necho second\n");
    writeScript(folder + "/silent.sh", "exit 3\n");
    writeScript(folder + "/quiet-ok.sh", "exit 0\n");
    writeScript(folder + "/direct", "#!/bin/sh\necho \"direct $0\"\n");
    writeScript(folder + "/where.sh", "pwd\n");
    writeScript(folder + "/secret.sh", "echo \"key=[$ORVANE_MODEL_API_KEY]\"\n");
    // Writing a file below it makes "folder.sh" a folder, a path that exists and looks like a
    // script but can't be run.
    writeScript(folder + "/sub/folder.sh/x", "");
    writeScript(m_dir.filePath("outside.sh"), "echo escaped\n");
    // The link lies inside the extension and its target outside, so a check of the written path
    // alone would let it through.
    QFile::link(m_dir.filePath("outside.sh"), folder + "/link.sh");
    // A link inside the folder is no part of the copy the script runs from.
    writeScript(folder + "/leak.sh", "cat ./link.sh 2>/dev/null || echo left out\n");
    // Set in the program's own environment to show that it isn't handed on: the script prints
    // empty brackets.
    qputenv("ORVANE_MODEL_API_KEY", "s3cret");

    // The first line of output, trimmed, comes before the manifest's message, which is used only
    // when a successful script prints nothing. A silent failure gives its exit code. Although the
    // script runs from a copy, "$0" and "pwd" show the extension's real path. Paths are compared
    // in canonical form because a temporary folder may itself be reached through a link. Scripts
    // that are missing, are folders or lie outside each get their own text.
    const struct {
        QString script;
        std::optional<QString> message;
        QString expected;
    } cases[] = {
        {"two.sh", std::nullopt, "first line"},
        {"silent.sh", std::nullopt, "tools.go failed (exit 3)"},
        {"quiet-ok.sh", QString("Done."), "Done."},
        {"two.sh", QString("Done."), "first line"},
        {"direct", std::nullopt, "direct " + QFileInfo(folder + "/direct").canonicalFilePath()},
        {"where.sh", std::nullopt, QFileInfo(folder).canonicalFilePath()},
        {"secret.sh", std::nullopt, "key=[]"},
        {"  nope.sh ", std::nullopt, "Extension script not found: nope.sh"},
        {"sub/folder.sh", std::nullopt, "Extension script not found: sub/folder.sh"},
        {"../../../outside.sh", std::nullopt, "Extension script is outside its extension: ../../../outside.sh"},
        {m_dir.filePath("outside.sh"), std::nullopt,
         "Extension script is outside its extension: " + m_dir.filePath("outside.sh")},
        {"link.sh", std::nullopt, "Extension script is outside its extension: link.sh"},
        {"leak.sh", std::nullopt, "left out"},
    };
    for (const auto& each : cases) {
        // The registry gets its commands from the manifest, so each case writes a new one and
        // reloads before it runs.
        appCommand(each.script, each.message);
        reload(std::nullopt);
        EXPECT_EQ(run("tools.go"), each.expected) << qPrintable(each.script);
    }
    qunsetenv("ORVANE_MODEL_API_KEY");
    EXPECT_TRUE(m_neighbours->asked.isEmpty()) << "the application's own extensions need no trust";
    // Each run above has already taken its message, so nothing is left over to appear after a
    // later command.
    EXPECT_EQ(m_host.consumeLastUserMessage(), std::nullopt) << "taken once";
}

TEST_F(ExtensionHost, AProjectsScriptRunsOnlyOnceTrustedForItsExactContent)
{
    const QString folder = projectExtension(QStringLiteral("greeter"));
    // Each real run adds a line to this file. It lies in the project but outside the extension's
    // folder, so writing it doesn't change the content that the trust is bound to.
    const QString marker = projectRoot() + "/ran";
    writeScript(folder + "/greet.sh", "echo hi >> \"" + marker.toUtf8() + "\"\necho Hello from the project\n");
    writeManifest(folder, Json{{"id", "greeter"},
                               {"contributes", {{"commands", Json::array({Json{{"id", "greet"}, {"title", "Greet"},
                                                                              {"script", "greet.sh"}}})}}}});
    reload(projectRoot());

    // No answer is not a refusal: nothing runs, but nothing is kept either, and the next run asks
    // again.
    m_neighbours->answer = std::nullopt;  // the question could not be put
    EXPECT_EQ(run("greeter.greet"), "greeter.greet did not run: the project's extension is not trusted.");
    m_neighbours->answer = true;
    EXPECT_EQ(run("greeter.greet"), "Hello from the project");
    EXPECT_EQ(run("greeter.greet"), "Hello from the project");
    // Three runs, two questions: the first stayed unanswered, the second got a yes, and the third
    // relied on it.
    EXPECT_EQ(m_neighbours->asked, (QStringList{"greeter|Greet|greet.sh", "greeter|Greet|greet.sh"}))
        << "asked until answered, then never again";
    // Two lines for three runs show that the one without trust never started the script.
    EXPECT_EQ(readExtensionFile(marker), "hi\nhi\n");
    // The question says what a yes covers: the folder's files, the manifest too.
    const OrvaneExtensionScriptQuestion& question = m_neighbours->questions.last();
    EXPECT_EQ(question.folder, ".orvane/extensions/greeter");
    // The script and the manifest make two.
    EXPECT_EQ(question.files, 2);
    EXPECT_EQ(question.sandboxed, sandboxRunsHere());

    // A changed script is a new question; a refusal is kept and runs nothing.
    writeScript(folder + "/greet.sh", "echo changed >> \"" + marker.toUtf8() + "\"\n");
    m_neighbours->answer = false;
    EXPECT_EQ(run("greeter.greet"), "greeter.greet did not run: the project's extension is not trusted.");
    EXPECT_EQ(run("greeter.greet"), "greeter.greet did not run: the project's extension is not trusted.");
    // The refused script was run twice and asked about once, which makes three questions in all.
    EXPECT_EQ(m_neighbours->asked.size(), 3);
    // The word "changed" never reached the file, so neither of the refused runs got as far as the
    // script.
    EXPECT_EQ(readExtensionFile(marker), "hi\nhi\n");
}

// The trust covers every file of the extension's folder, not only the script
// the command names; and what runs is what was checked, even when the folder
// changes between the check and the run.
TEST_F(ExtensionHost, TheTrustCoversTheWholeFolderAndTheCheckedBytesRun)
{
    const QString folder = projectExtension(QStringLiteral("tools"));
    // The helper is called by a relative path, so it is found only if the whole folder, not just
    // the named script, is there where the script runs.
    writeScript(folder + "/run.sh", "sh ./lib/helper.sh\n");
    writeScript(folder + "/lib/helper.sh", "echo helper one\n");
    writeManifest(folder, Json{{"id", "tools"},
                               {"contributes", {{"commands", Json::array({Json{{"id", "go"}, {"title", "Go"},
                                                                              {"script", "run.sh"}}})}}}});
    reload(projectRoot());
    EXPECT_EQ(run("tools.go"), "helper one");
    // Three files: the script, its helper and the manifest.
    EXPECT_EQ(m_neighbours->questions.last().files, 3);

    // A file the script runs changed: asked again before it runs.
    writeScript(folder + "/lib/helper.sh", "echo helper two\n");
    // There is no reload in between: the folder's content is read when the command runs, not when
    // it is registered.
    EXPECT_EQ(run("tools.go"), "helper two");
    EXPECT_EQ(m_neighbours->asked.size(), 2);

    // Swapped while the user is asked: the bytes asked about run.
    writeScript(folder + "/lib/helper.sh", "echo helper three\n");
    // The swapped script would create this file, so its absence proves more than the message does.
    // It lies outside the extension's folder and would not change the content under question.
    const QString swappedMarker = projectRoot() + "/swapped-ran";
    // By the time this runs the question is already put, so its content has been read; only the
    // files on disk change.
    m_neighbours->whileAsked = [&] {
        writeScript(folder + "/run.sh", "touch \"" + swappedMarker.toUtf8() + "\"\necho swapped\n");
        writeScript(folder + "/lib/helper.sh", "echo swapped helper\n");
    };
    // The yes was given for the third helper, and that one runs although the disk already holds
    // the swapped files.
    EXPECT_EQ(run("tools.go"), "helper three");
    EXPECT_FALSE(QFile::exists(swappedMarker));
    // The swapped folder is another question; refused, it runs nothing.
    m_neighbours->whileAsked = nullptr;
    m_neighbours->answer = false;
    EXPECT_EQ(run("tools.go"), "tools.go did not run: the project's extension is not trusted.");
    // One question for each content: the first helper, the second, the third and the swapped
    // folder.
    EXPECT_EQ(m_neighbours->asked.size(), 4);
    EXPECT_FALSE(QFile::exists(swappedMarker));
}

// In the sandbox a script can change the project, but not its own folder
// (the checked copy), the project's repository settings, the program's
// files or the network.
TEST_F(ExtensionHost, AScriptRunsInTheSandboxOfTheAgentsCommands)
{
    if (!sandboxRunsHere())
        GTEST_SKIP() << "bubblewrap cannot run here";
    // Lies in the program's real data folder, which the sandbox has to hide; the script names its
    // full path and still must not read it.
    const QString secret = QDir(AppPaths::dataDir()).filePath("extension-secret.txt");
    writeTreeFile(secret, "the program's secret\n");
    // The folder has to exist, or creating a file in it would fail for that reason and not because
    // it is read-only.
    QDir().mkpath(projectRoot() + "/.git");
    const QString folder = projectExtension(QStringLiteral("probe"));
    const QByteArray project = projectRoot().toUtf8();
    // Each of the first three probes prints its line only when the access is refused. The last
    // counts the lines with a colon in the list of network devices, one for each device, so 1
    // means loopback alone. The report is written into the project, which shows that the project
    // itself can be changed, and "done" on the output becomes the message.
    writeScript(folder + "/probe.sh",
                "{\n"
                "  cat '" + secret.toUtf8() + "' 2>/dev/null || echo program files hidden\n"
                "  touch ./own.txt 2>/dev/null || echo own folder read-only\n"
                "  touch '" + project + "/.git/config' 2>/dev/null || echo repository read-only\n"
                "  [ \"$(grep -c : /proc/net/dev)\" = 1 ] && echo loopback only\n"
                "} > '" + project + "/report.txt'\n"
                "echo done\n");
    writeManifest(folder, Json{{"id", "probe"},
                               {"contributes", {{"commands", Json::array({Json{{"id", "go"}, {"script", "probe.sh"}}})}}}});
    reload(projectRoot());
    EXPECT_EQ(run("probe.go"), "done");
    EXPECT_EQ(readExtensionFile(projectRoot() + "/report.txt"),
              "program files hidden\nown folder read-only\nrepository read-only\nloopback only\n");
    // Looked at from outside as well: the attempt left nothing in the real folder, nor in the
    // repository below.
    EXPECT_FALSE(QFile::exists(folder + "/own.txt"));
    EXPECT_FALSE(QFile::exists(projectRoot() + "/.git/config"));
    // This file is not in one of the temporary folders, so it has to be removed by hand.
    QFile::remove(secret);
}

// What a script leaves running in a session of its own or through a double
// fork ends with it at the limit, in the sandbox and under the reaper alike.
TEST_F(ExtensionHost, AScriptPastItsLimitIsStoppedWithWhatItStarted)
{
    const QString folder = appExtension(QStringLiteral("tools"));
    // The script itself is written later, for each row; a reload needs the manifest only.
    appCommand(QStringLiteral("hang.sh"));
    reload(std::nullopt);
    // One copy of the definition serves both rows, as the choice between the sandbox and the
    // reaper is made when the command runs.
    const std::optional<IdeCommandDefinition> command = registered("tools.go");
    ASSERT_TRUE(command.has_value());

    struct Row {
        const char* why;
        std::optional<QByteArray> bubblewrap;
    };
    // An empty value uses the sandbox as it is found. The second row names a program that doesn't
    // exist, which makes the sandbox unavailable and leaves the work to the reaper.
    const Row rows[] = {{"in the sandbox", std::nullopt}, {"under the reaper", QByteArray("/nonexistent/bwrap")}};
    // Starts from this process's id, so that test programs running side by side begin at different
    // marks. Each row takes the next two numbers.
    qint64 mark = 7300000 + QCoreApplication::applicationPid();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        if (!row.bubblewrap && !sandboxRunsHere())
            continue;
        if (row.bubblewrap)
            qputenv("ORVANE_AGENT_BWRAP", *row.bubblewrap);
        // Tried on the real clock, once for each program.
        EXPECT_EQ(runTask(OrvaneExtensionSandbox::availability()).available, !row.bubblewrap);
        // Sleeps that sleep 600 s plus their mark, found by it.
        const QByteArray own = QByteArray::number(++mark);
        const QByteArray forked = QByteArray::number(++mark);
        // The first sleep gets a session of its own, and the second loses its parent when the
        // subshell ends, so ending the script's own process group would not reach both. The "wait"
        // keeps the script alive until the limit.
        writeScript(folder + "/hang.sh", "setsid sleep 600 " + own + " &\n( sleep 600 " + forked + " & ) &\nwait\n");

        // Replaced only after the check of the sandbox, and for this row alone; the limit of 120 s
        // then passes without waiting for it.
        FakeClock clock;
        FakeClockScope scope(clock);
        runTaskWaiting(command->run(IdeCommandInvocation{}), [&](const bool& done) {
            // Time may move only once both sleeps are seen running. Otherwise the limit could
            // strike before they start, and their absence afterwards would prove nothing.
            if (!processEventsWhile([&] { return processesWith(own).isEmpty() || processesWith(forked).isEmpty(); }))
                return false;
            clock.advance(OrvaneExtensionHost::scriptLimit);
            return processEventsWhile([&] {
                // The first jump reaches the limit; these small steps let later waits on the same
                // clock run out as well, until the command has ended.
                clock.advance(std::chrono::milliseconds(100));
                return !done;
            });
        });
        // Taken back before the checks, so the next row and later tests find the sandbox as it
        // was.
        qunsetenv("ORVANE_AGENT_BWRAP");
        EXPECT_EQ(m_host.consumeLastUserMessage(), "tools.go failed: timed out after 120s");
        // A stopped process may take a moment to vanish from /proc, so this waits for it rather
        // than looking once.
        EXPECT_TRUE(processEventsWhile([&] { return !processesWith(own).isEmpty() || !processesWith(forked).isEmpty(); }))
            << "left running: " << (processesWith(own) + processesWith(forked)).size();
        // Reached with entries only if the check above failed; the sleeps would otherwise go on
        // long after the test.
        for (const qint64 pid : processesWith(own) + processesWith(forked))
            ::kill(pid_t(pid), SIGKILL);
    }
}

} // namespace
