// The project's stack description: what resolve gives per type and folder (and
// that its verify command is the analyzer's), the stack-meta file's exact
// bytes, the stable-on-disk rewrite rule, the private bridge file, and the
// overlays a turn appends.

#include "services/project/integration_binding_helper.h"
#include "services/ai/context/orvane_stack_meta_overlays.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/project/orvane_stack_meta_helper.h"

#include "infra/settings/app_paths.h"
#include "support/temp_tree.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Passes the id and name on as given, padded or blank, so the scope overlay tests can see how the
// helper itself trims them.
IntegrationBindingModel binding(const QString& resourceId, const QString& resourceName)
{
    IntegrationBindingModel linked;
    linked.providerId = QStringLiteral("google");
    linked.resourceId = resourceId;
    linked.resourceName = resourceName;
    return linked;
}


// Returns raw bytes, so a comparison also covers spacing and the final newline. A file that cannot
// be opened reads as empty, which matches none of the exact texts expected here.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty project
// folder, removed again with the fixture. The meta path is spelled out here, while the bridge path
// is asked of the helper because its name depends on the project path.
class StackMetaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString metaPath() const { return root() + "/.orvane/stack-meta.json"; }
    QString bridgePath() const { return OrvaneStackMetaHelper::bridgeFilePath(root()); }
    QString oldBridgePath() const { return root() + "/.dart_tool/orvane_verify_bridge.json"; }
};

TEST_F(StackMetaTest, ResolveWritesCompactOrderedJsonPerTypeAndFolder)
{
    // nextFolder decides whether a Next config is put in the project before resolve runs. file is
    // the expected text without its closing newline.
    struct Row {
        const char* type;
        bool nextFolder;
        const char* file;
    };
    // An empty type and an unknown one both fall back to flutter_app, and webFlavor appears only
    // for the web stack. Key order counts, because the rows are compared as bytes.
    const Row rows[] = {
        {"web_basic", false,
         R"({"projectTypeId":"web_basic","stack":"web","verifyCommand":"web check","webFlavor":"static"})"},
        {"web_premium", true,
         R"({"projectTypeId":"web_premium","stack":"web","verifyCommand":"web check + next build","webFlavor":"next"})"},
        {"flutter_game", false, R"({"projectTypeId":"flutter_game","stack":"flutter_game","verifyCommand":"dart analyze"})"},
        {"", false, R"({"projectTypeId":"flutter_app","stack":"flutter_app","verifyCommand":"dart analyze"})"},
        {"no_such_type", false, R"({"projectTypeId":"flutter_app","stack":"flutter_app","verifyCommand":"dart analyze"})"},
    };
    for (const Row& row : rows) {
        // A new folder per row keeps one row's config or meta file from changing what the next row
        // resolves.
        QTemporaryDir project;
        // This has to come before resolve, which looks into the folder: with the config present,
        // web_premium gets the flavor next and the longer verify command.
        if (row.nextFolder)
            writeTreeFile(project.path() + "/next.config.mjs", "export default {};\n");
        // The address given here carries a token, yet no expected text has a verifyBridgeUrl key,
        // so the row also shows that write leaves it out.
        const OrvaneStackMetaModel meta =
            OrvaneStackMetaHelper::resolve(project.path(), row.type, QStringLiteral("http://127.0.0.1:47822?token=t"));
        // Asks the analyzer about the resolved type, not the row's. For the empty type that means
        // comparing the commands for flutter_app.
        EXPECT_EQ(meta.verifyCommand,
                  AiAnalyzerHelper::verifyCommandFor(meta.projectTypeId, row.nextFolder, project.path()))
            << row.type << ": the stack meta and the analyzer name one verify command";
        OrvaneStackMetaHelper::write(meta, project.path());
        EXPECT_EQ(readBytes(project.path() + "/.orvane/stack-meta.json"), QByteArray(row.file) + '\n') << row.type;
        EXPECT_FALSE(QFileInfo::exists(project.path() + "/.dart_tool")) << "resolve and write touch nothing else";
    }
}

TEST_F(StackMetaTest, EnsureStableOnDiskRewritesOnlyAChangedStableField)
{
    // The address is part of the model but not one of the stable fields, so it may differ between
    // runs without causing a rewrite.
    OrvaneStackMetaModel meta = OrvaneStackMetaHelper::resolve(root(), "web_basic", QStringLiteral("http://x?token=s3cret"));
    EXPECT_TRUE(OrvaneStackMetaHelper::ensureStableOnDisk(meta, root())) << "missing";
    EXPECT_FALSE(readBytes(metaPath()).contains("s3cret")) << "the bridge address never reaches the file";

    // The same stable fields, written by hand with other spacing: kept as is.
    const QByteArray handWritten = "{ \"projectTypeId\": \"web_basic\", \"stack\": \"web\", \"verifyCommand\": \"web check\", "
                                   "\"webFlavor\": \"static\", \"extra\": 1 }";
    writeTreeFile(metaPath(), handWritten);
    meta.verifyBridgeUrl = QStringLiteral("http://other?token=new");
    // False means the file was left alone. The comparison is on parsed stable fields, so neither
    // the new address, the unknown key "extra" nor the spacing counts as a change.
    EXPECT_FALSE(OrvaneStackMetaHelper::ensureStableOnDisk(meta, root()));
    EXPECT_EQ(readBytes(metaPath()), handWritten);

    // Four reasons to rewrite: a different verify command, a missing webFlavor, text that does not
    // parse, and valid JSON that is not an object. The last two must lead to a fresh file, not to
    // an error.
    for (const QByteArray& stale : {QByteArray(R"({"projectTypeId":"web_basic","stack":"web","verifyCommand":"npm run build","webFlavor":"static"})"),
                                    QByteArray(R"({"projectTypeId":"web_basic","stack":"web","verifyCommand":"web check"})"),
                                    QByteArray("not json"), QByteArray("[1,2]")}) {
        writeTreeFile(metaPath(), stale);
        EXPECT_TRUE(OrvaneStackMetaHelper::ensureStableOnDisk(meta, root())) << stale.toStdString();
        EXPECT_EQ(readBytes(metaPath()), meta.stableFileText()) << stale.toStdString();
    }
}

TEST_F(StackMetaTest, ReadTakesDefaultsAndTextForms)
{
    EXPECT_FALSE(OrvaneStackMetaHelper::read(root())) << "no file";
    // Values of the wrong type become their text, so 7 reads as "7" and true as "true". A null
    // flavor counts as absent, and the missing stack takes its default.
    writeTreeFile(metaPath(), R"({"projectTypeId":7,"verifyCommand":true,"webFlavor":null,"verifyBridgeUrl":"http://b"})");
    const std::optional<OrvaneStackMetaModel> meta = OrvaneStackMetaHelper::read(root());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->projectTypeId, "7");
    EXPECT_EQ(meta->stack, "flutter_app");
    EXPECT_EQ(meta->verifyCommand, "true");
    EXPECT_FALSE(meta->webFlavor);
    EXPECT_EQ(meta->verifyBridgeUrl, QString("http://b"));
    EXPECT_FALSE(meta->isWeb());
    // Unlike the text written to disk, toJson keeps the bridge address. The absent flavor is left
    // out altogether, not written as null.
    EXPECT_EQ(meta->toJson().dump(), R"({"projectTypeId":"7","stack":"flutter_app","verifyCommand":"true","verifyBridgeUrl":"http://b"})");
}

// The bridge address carries its token: it stays out of the project (where a
// commit of everything and the agent's commands reach), in a private file of
// the program's data folder named for the project, which is where the
// sidecar looks (ide_bridge.mjs names the same file for the same path).
TEST_F(StackMetaTest, BridgeFileIsPrivateCompactReplacedAndOutsideTheProject)
{
    const QString folder = AppPaths::dataDir() + "/agent-bridge";
    EXPECT_EQ(OrvaneStackMetaHelper::bridgeFolder(), folder);
    // No such folder exists, so there is no canonical path to use, and the name comes from the
    // cleaned text: the trailing slash is dropped before hashing.
    EXPECT_EQ(OrvaneStackMetaHelper::bridgeFilePath("/nonexistent/orvane/project/"),
              folder + "/11ba1724969e6e0722b97739666a3f76a558b3d9b5633b24891a415aa3c21c5c.json")
        << "the SHA-256 of the cleaned path, as the sidecar names it";
    QTemporaryDir other;
    // A project opened through a symbolic link must reach the same bridge file as one opened
    // directly, otherwise the two would not find each other's address.
    QFile::link(root(), other.path() + "/alias");
    EXPECT_EQ(OrvaneStackMetaHelper::bridgeFilePath(other.path() + "/alias"), bridgePath()) << "by the canonical path";
    EXPECT_NE(OrvaneStackMetaHelper::bridgeFilePath(other.path()), bridgePath());

    // Has to run before a real address is written, since the check relies on the file not being
    // there yet.
    OrvaneStackMetaHelper::writeLocalBridgeUrl(root(), "   ");
    EXPECT_FALSE(QFileInfo::exists(bridgePath())) << "a blank address writes nothing";

    // An earlier version's file in the project goes.
    writeTreeFile(oldBridgePath(), R"({"verifyBridgeUrl":"http://127.0.0.1:47821?token=old"})");
    OrvaneStackMetaHelper::writeLocalBridgeUrl(root(), " http://127.0.0.1:47822?token=first ");
    // A second write over the first: the exact bytes below hold only if it replaces the earlier
    // address and adds nothing to it.
    OrvaneStackMetaHelper::writeLocalBridgeUrl(root(), "http://127.0.0.1:47823?token=second");
    EXPECT_EQ(readBytes(bridgePath()), "{\"verifyBridgeUrl\":\"http://127.0.0.1:47823?token=second\"}\n");
    EXPECT_FALSE(QFileInfo::exists(oldBridgePath()));
    EXPECT_FALSE(QFileInfo::exists(root() + "/.dart_tool")) << "the folder it left empty goes too";
    // A folder that holds more than the old file stays.
    writeTreeFile(oldBridgePath(), "{}");
    writeTreeFile(root() + "/.dart_tool/package_config.json", "{}");
    // The address is the one already stored, so this also shows that the old file is cleared away
    // when the bridge content does not change.
    OrvaneStackMetaHelper::writeLocalBridgeUrl(root(), "http://127.0.0.1:47823?token=second");
    EXPECT_FALSE(QFileInfo::exists(oldBridgePath()));
    EXPECT_TRUE(QFileInfo::exists(root() + "/.dart_tool/package_config.json"));
    // Hidden is needed for the walk to enter dot folders such as .dart_tool, where a leftover
    // token would be.
    QDirIterator files(root(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_FALSE(readBytes(files.next()).contains("token=")) << qPrintable(files.filePath());
    // Masks out the owner's bits and expects nothing to remain. Mode 0600 passes, while 0644 would
    // leave the read bits of group and others.
    EXPECT_EQ(QFileInfo(bridgePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions())
        << "the address carries the bridge token: owner only";
    // The execute bits are in this mask because on a folder they decide who may enter it.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST_F(StackMetaTest, OverlaysFollowTheTaskMessageInOrder)
{
    const QString web = "## Premium Static Web stack";
    const QString flutter = "## Firebase & integrations (binding \u2014 Flutter)";
    const QString scope = "## Firebase project scope (binding \u2014 enforced)";
    const QString ide = "## Orvane Rezidez IDE (binding \u2014 user-facing product flows)";
    struct Row {
        const char* type;
        QStringList headings;
    };
    // The headings stand in the order they must appear. The scope overlay is expected for both
    // stacks, even though the call below passes no binding.
    const Row rows[] = {{"web_premium", {web, scope}}, {"flutter_app", {flutter, scope, ide}}};
    for (const Row& row : rows) {
        const OrvaneStackMetaModel meta = OrvaneStackMetaHelper::resolve(root(), row.type);
        const QString text = OrvaneStackMetaHelper::appendAgentOverlays("TASK", meta, std::nullopt);
        // An assertion, because the search below makes sense only if the task message comes first,
        // unchanged and followed by a blank line.
        ASSERT_TRUE(text.startsWith("TASK\n\n")) << row.type;
        qsizetype at = 0;
        for (const QString& heading : row.headings) {
            const qsizetype found = text.indexOf("\n\n" + heading);
            // A missing heading gives -1. For the first one at is 0, so the test is -1 > -1 and
            // fails; later ones must not start before the heading found last.
            EXPECT_GT(found, at - 1) << row.type << ": " << heading.toStdString();
            at = found;
        }
        // Checks the other direction too: an overlay meant for the other stack must be absent. The
        // scope heading is left out as both rows have it.
        for (const QString& heading : {web, flutter, ide})
            EXPECT_EQ(text.contains(heading), row.headings.contains(heading)) << row.type << heading.toStdString();
    }
}

TEST_F(StackMetaTest, OverlayTextsByStackAndBinding)
{
    // The config file alone turns web_basic into a Next.js project, which changes both the heading
    // and the verify command quoted in the overlay.
    writeTreeFile(root() + "/next.config.js", "module.exports = {};\n");
    const QString web = OrvaneStackMetaHelper::webStackAgentOverlay(OrvaneStackMetaHelper::resolve(root(), "web_basic"));
    EXPECT_TRUE(web.startsWith("## Basic Static Web stack (binding \u2014 Next.js (App Router))\n"
                               "- Project type id: **`web_basic`** \u2014 treat this as authoritative for motion tier.\n"
                               "- **Tier lock"))
        << web.toStdString();
    EXPECT_TRUE(web.contains("the same as web check + next build")) << "the model's verify command";
    EXPECT_TRUE(web.contains("hardcode port 47822"));

    // Needs a folder of its own, because root() now holds a Next config and would not give the
    // static variant.
    QTemporaryDir plain;
    const QString scroll = OrvaneStackMetaHelper::webStackAgentOverlay(OrvaneStackMetaHelper::resolve(plain.path(), "web_scroll"));
    EXPECT_TRUE(scroll.startsWith("## Cinematic Web stack (binding \u2014 static HTML/CSS/JS)")) << scroll.toStdString();

    // Padding is trimmed from both values, so " shop-42 " appears as shop-42 inside the backticks.
    const QString linked = OrvaneStackMetaHelper::firebaseProjectScopeOverlay(binding(" shop-42 ", " Shop "));
    EXPECT_TRUE(linked.contains("- The bound project Shop (`shop-42`) is the **only** project")) << linked.toStdString();
    EXPECT_TRUE(linked.contains("`FIREBASE_PROJECT=shop-42`"));
    // A blank name falls back to the id, so the sentence still names a project.
    const QString unnamed = OrvaneStackMetaHelper::firebaseProjectScopeOverlay(binding("shop-42", " "));
    EXPECT_TRUE(unnamed.contains("- The bound project shop-42 is")) << unnamed.toStdString();
    // A blank id counts as no link at all, even when a name is present.
    for (const auto& unlinked : {std::optional<IntegrationBindingModel>(), std::optional(binding("  ", "Shop"))})
        EXPECT_TRUE(OrvaneStackMetaHelper::firebaseProjectScopeOverlay(unlinked).contains("not linked to a Firebase project yet"));
}

} // namespace
