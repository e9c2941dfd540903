#include "infra/locale/get_storage_helper.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/coro_test.h"
#include "support/create_project_flow_fakes.h"
#include "support/managed_projects_root.h"
#include "support/pending_result.h"
#include "support/start_task.h"
#include "support/temp_tree.h"
#include "services/project/create_project_flow_helper.h"
#include "services/project/orvane_scroll_world_scaffold.h"
#include "services/project/project_brand_identity_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_native_identity_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "services/runtime/orvane_runtime_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QString projectId = "3f1c2d4e-1111-4a2b-9c3d-00000000aaaa";

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class ManagedRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        managed = resetManagedProjectsRoot();
    }
    void TearDown() override { OrvaneScrollWorldScaffold::setScrubEngineSource({}); }

    ProjectExportResult createWeb(const QString& name, const QString& typeId)
    {
        return runTask(ProjectExportHelper::createWebProject(name, std::nullopt,
                                                                        ProjectExportLocation::managed, projectId,
                                                                        typeId));
    }

    QString managed;
};

} // namespace

TEST_F(ManagedRoot, WebScaffoldFilesFollowTheType)
{
    const QStringList common{".gitignore",      ".orvane/stack-meta.json",   "README.md",
                             "app/globals.css", "app/layout.tsx",            "app/page.tsx",
                             "components/MotionRoot.tsx", "lib/motion.ts",   "next-env.d.ts",
                             "next.config.ts",  "package.json",              "public/images/.gitkeep",
                             "public/robots.txt", "tsconfig.json"};
    struct Row {
        QString typeId;
        QString intensity;
        bool scroll;
    };
    for (const Row& row : {Row{"web_basic", "standard", false}, Row{"web_premium", "cinematic", false},
                           Row{"flutter_app", "cinematic", false}, Row{"", "cinematic", false},
                           Row{"web_scroll", "subtle", true}}) {
        SCOPED_TRACE(row.typeId.toStdString());
        QDir(managed).removeRecursively();
        const ProjectExportResult result = createWeb("Shop", row.typeId);
        EXPECT_EQ(result.path, managed + "/" + projectId);
        EXPECT_FALSE(result.fullFlutter);
        QStringList expected = common;
        if (row.scroll)
            expected << "components/ScrollWorldMount.tsx" << "lib/scrollWorldConfig.ts"
                     << "public/images/REQUIRED_ASSETS.md" << "public/js/scrub-engine.js" << "public/video/.gitkeep";
        expected.sort();
        EXPECT_EQ(filesBelow(result.path), expected);
        EXPECT_EQ(result.fileCount, expected.size() - 1); // the stack metadata is not a scaffold file
        EXPECT_TRUE(readFile(result.path + "/components/MotionRoot.tsx")
                        .contains("initOrvaneMotion({ intensity: '" + row.intensity + "' })"));
        const QString page = readFile(result.path + "/app/page.tsx");
        EXPECT_EQ(page.contains("ScrollWorldMount"), row.scroll);
        const QString motion = readFile(result.path + "/lib/motion.ts");
        EXPECT_EQ(motion.contains("export function splitWords"), !row.scroll);
        const QJsonObject meta =
            QJsonDocument::fromJson(readFile(result.path + "/.orvane/stack-meta.json").toUtf8()).object();
        EXPECT_EQ(meta["projectTypeId"].toString(), row.scroll ? "web_scroll" : row.typeId == "web_basic" ? "web_basic" : "web_premium");
        EXPECT_EQ(meta["stack"].toString(), "web");
        EXPECT_EQ(meta["webFlavor"].toString(), "next");
    }
    const QString engine = readFile(managed + "/" + projectId + "/public/js/scrub-engine.js");
    EXPECT_TRUE(engine.contains("window.mountScrollWorld = mountScrollWorld"));
}

TEST_F(ManagedRoot, WebScaffoldNamesGitignoreAndEscapedTitle)
{
    const ProjectExportResult result = createWeb("It's a \\ \"Shop\"", "web_basic");
    const QString layout = readFile(result.path + "/app/layout.tsx");
    EXPECT_TRUE(layout.contains("  title: 'It\\'s a \\\\ \"Shop\"',\n")) << qPrintable(layout);
    const QString gitignore = readFile(result.path + "/.gitignore");
    EXPECT_TRUE(gitignore.contains("\n.orvane/\n"));
    EXPECT_TRUE(gitignore.contains("\n.dart_tool/\n"));
    EXPECT_TRUE(readFile(result.path + "/package.json").contains("\"name\": \"it-s-a-shop\""));

    QDir(managed).removeRecursively();
    const ProjectExportResult fallback = createWeb("!!!", "web_basic");
    EXPECT_TRUE(readFile(fallback.path + "/package.json").contains("\"name\": \"orvane-web\""));
    EXPECT_TRUE(readFile(fallback.path + "/package.json").contains("\"next\": \"^15.1.0\""));
}

TEST_F(ManagedRoot, MissingScrollEngineFailsBeforeAnyFileIsWritten)
{
    OrvaneScrollWorldScaffold::setScrubEngineSource([]() -> QString { throw std::runtime_error("no engine"); });
    EXPECT_THROW(createWeb("Flight", "web_scroll"), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(managed + "/" + projectId));
    // Other web types never need the engine.
    EXPECT_NO_THROW(createWeb("Flight", "web_basic"));
}

TEST(BrandIdentity, PaletteFromIcons)
{
    QTemporaryDir dir;
    const auto save = [&](const QImage& image, const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    QImage single(32, 32, QImage::Format_RGBA8888);
    single.fill(QColor(0x20, 0x40, 0xFF));
    const auto one = runTask(ProjectBrandIdentityHelper::paletteFromImage(save(single, "single.png")));
    ASSERT_TRUE(one);
    // 0x20 → bucket 2 → 0x22; blue 255 × 1.1 capped at 255; red and green darker.
    EXPECT_EQ(one->primary, "#FF2244FF");
    EXPECT_EQ(one->secondary, "#FF1D3DFF");
    EXPECT_EQ(one->surface, "#FFF8F6F4");

    QImage two(32, 32, QImage::Format_RGBA8888);
    two.fill(QColor(200, 30, 30));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            two.setPixelColor(x, y, QColor(30, 150, 30));
    const auto split = runTask(ProjectBrandIdentityHelper::paletteFromImage(save(two, "two.png")));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->primary, "#FFCC1111");
    EXPECT_EQ(split->secondary, "#FF119911");

    QImage clear(32, 32, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(save(clear, "clear.png"))));
    QImage white(32, 32, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(save(white, "white.png"))));
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(dir.filePath("missing.png"))));
    writeTreeFile(dir.filePath("junk.png"), "not an image");
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(dir.filePath("junk.png"))));

    // Over 16 MiB on disk: never read.
    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.resize(ProjectBrandIdentityHelper::maxIconBytes + 1);
    big.close();
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(big.fileName())));
    // A small file that declares more pixels than the cap is never decoded.
    QImage huge(4097, 4097, QImage::Format_Mono);
    huge.fill(0);
    const QString hugePath = save(huge, "huge.png");
    ASSERT_LT(QFileInfo(hugePath).size(), ProjectBrandIdentityHelper::maxIconBytes);
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::paletteFromImage(hugePath)));
}

TEST(BrandIdentity, BrandFileAndNativeIdentityEdits)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString pbx = "A PRODUCT_BUNDLE_IDENTIFIER = com.old.app;\nB PRODUCT_BUNDLE_IDENTIFIER = com.old.app.RunnerTests;\n";
    writeTreeFile(root + "/ios/Runner.xcodeproj/project.pbxproj", pbx.toUtf8());
    writeTreeFile(root + "/macos/Runner.xcodeproj/project.pbxproj", pbx.toUtf8());
    writeTreeFile(root + "/android/app/build.gradle.kts", "applicationId = \"com.old\"\napplicationId = \"x.y\"\n");
    writeTreeFile(root + "/android/app/src/main/AndroidManifest.xml", "<application android:label=\"old\" />");
    writeTreeFile(root + "/ios/Runner/Info.plist", "<key>CFBundleDisplayName</key>\n  <string>old</string>");
    writeTreeFile(root + "/web/index.html", "<title>old</title>");

    const QString title = "Tom & <Jerry>";
    EXPECT_TRUE(runTask(ProjectNativeIdentityHelper::apply(title, {"com.acme.shop", ""}, root, "flutter_app")));
    EXPECT_EQ(readFile(root + "/ios/Runner.xcodeproj/project.pbxproj"),
              "A PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;\nB PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;\n");
    EXPECT_EQ(readFile(root + "/macos/Runner.xcodeproj/project.pbxproj"),
              readFile(root + "/ios/Runner.xcodeproj/project.pbxproj"));
    EXPECT_EQ(readFile(root + "/android/app/build.gradle.kts"), "applicationId = \"com.acme.shop\"\napplicationId = \"x.y\"\n");
    EXPECT_EQ(readFile(root + "/android/app/src/main/AndroidManifest.xml"),
              "<application android:label=\"Tom &amp; &lt;Jerry&gt;\" />");
    EXPECT_EQ(readFile(root + "/ios/Runner/Info.plist"),
              "<key>CFBundleDisplayName</key>\n\t<string>Tom &amp; &lt;Jerry&gt;</string>");
    EXPECT_EQ(readFile(root + "/web/index.html"), "<title>Tom &amp; &lt;Jerry&gt;</title>");
    // Nothing left to change; an invalid identifier is ignored.
    EXPECT_FALSE(runTask(ProjectNativeIdentityHelper::apply(title, {"not valid!", ""}, root, "flutter_app")));
    // A web project: only the page title, never the bundle identifier.
    EXPECT_FALSE(runTask(ProjectNativeIdentityHelper::apply("Tom & <Jerry>", {"com.other.app", ""}, root, "web_basic")));
    EXPECT_FALSE(runTask(ProjectNativeIdentityHelper::apply("x", {}, root + "/missing", "web_basic")));

    EXPECT_EQ(ProjectNativeIdentityHelper::packageNameFromBundleId("com.acme.my-shop.."), "my_shop");
    EXPECT_EQ(ProjectNativeIdentityHelper::packageNameFromBundleId(".."), "my_app");

    // The brand file keeps the title as typed.
    EXPECT_TRUE(runTask(ProjectBrandIdentityHelper::applyFromWizard(" Tom & <Jerry> ", std::nullopt, root, "  ")));
    EXPECT_EQ(readFile(root + "/.orvane/brand-identity.json"),
              "{\n  \"appTitle\": \"Tom & <Jerry>\",\n  \"matchLogoColors\": true,\n  \"brandIdentity\": \"Tom & <Jerry> — "
              "brand palette will be refined when an app icon is set.\"\n}\n");
    EXPECT_FALSE(runTask(ProjectBrandIdentityHelper::applyFromWizard("x", std::nullopt, root + "/missing", "")));
}

namespace {

class Provisioning : public ManagedRoot {
protected:
    void SetUp() override
    {
        ManagedRoot::SetUp();
        project.uid = projectId;
        project.name = "Shop";
        project.typeId = "web_basic";
        project.ownerUid = fakes.uid;
        project.memberUids = {fakes.uid};
    }

    FakeCreateProjectFlowNeighbours fakes;
    ProjectModel project;
};

} // namespace

TEST_F(Provisioning, WebProjectFromDocumentToReadyFolder)
{
    QTemporaryDir icons;
    QImage icon(16, 16, QImage::Format_RGBA8888);
    icon.fill(QColor(200, 30, 30));
    ASSERT_TRUE(icon.save(icons.filePath("icon.png")));

    QList<double> fractions;
    QStringList details;
    auto token = std::make_shared<CreateProjectFlowCancelToken>();
    const CreateProjectProvisionResult result = runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(),
        project, token,
        [&](double f, const QString& d) {
            fractions << f;
            details << d;
        },
        icons.filePath("icon.png"), {"", "https://shop.example"}));
    const QString root = managed + "/" + projectId;
    ASSERT_EQ(result.root, root) << result.failedStep.toStdString() << ": " << result.error.toStdString();
    EXPECT_EQ(fractions, (QList<double>{0.02, 0.12, 0.78, 0.82, 0.84, 0.845, 0.85, 0.86, 1.0}));
    EXPECT_EQ(details.last(), "Project ready");
    EXPECT_FALSE(token->isRunning());
    EXPECT_TRUE(QFileInfo(root + "/app/icon.png").isFile());
    EXPECT_TRUE(QFileInfo(root + "/public/app-icon.png").isFile());
    EXPECT_FALSE(QFileInfo::exists(root + "/.git"));
    const QJsonObject brand = QJsonDocument::fromJson(readFile(root + "/.orvane/brand-identity.json").toUtf8()).object();
    EXPECT_EQ(brand["websiteUrl"].toString(), "https://shop.example");
    EXPECT_EQ(brand["palette"].toObject()["primary"].toString(), "#FFCC1111");
    // The first-version preparation: linked without watching, upserted with the folder, member key saved.
    EXPECT_EQ(fakes.linked, QStringList{root});
    EXPECT_FALSE(fakes.linkWatched);
    ASSERT_EQ(fakes.upserted.size(), 1);
    EXPECT_EQ(fakes.upserted[0].localDiskPath, root);
    EXPECT_EQ(ProjectCollaboratorWorkspaceHelper::loadMemberDiskPath(appContainer().read(localKeyValueStore), fakes.uid, projectId), root);
    EXPECT_EQ(fakes.sessionFolder, root);
}

TEST_F(Provisioning, CancelAtEveryCheckpointThenOneCleanUpLeavesNothing)
{
    // Without an icon the run reports 7 times; cancelling during any report
    // but the last ("Project ready", after the last checkpoint) stops it at
    // the next checkpoint.
    for (int cancelAt = 1; cancelAt <= 6; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        QDir(managed).removeRecursively();
        fakes.remoteDeleted.clear();
        fakes.removed.clear();
        auto token = std::make_shared<CreateProjectFlowCancelToken>();
        int reports = 0;
        QString lastDetail;
        EXPECT_THROW(runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(),
                         project, token,
                         [&](double, const QString& d) {
                             lastDetail = d;
                             if (++reports == cancelAt)
                                 token->cancel();
                         },
                         std::nullopt, {})),
                     CreateProjectFlowCancelledException);
        EXPECT_EQ(reports, cancelAt) << qPrintable(lastDetail);
        QStringList texts;
        runTask(CreateProjectFlowHelper::abortProvisioning(fakes.neighbours(),
            project, [&](const QString& t) { texts << t; }, token));
        EXPECT_EQ(texts, (QStringList{"Removing local project files…", "Removing cloud project data…", "Finishing cleanup…"}));
        EXPECT_FALSE(QFileInfo::exists(managed + "/" + projectId));
        EXPECT_TRUE(QFileInfo(managed).isDir());
        EXPECT_EQ(fakes.remoteDeleted, QStringList{projectId});
        EXPECT_EQ(fakes.removed, QStringList{projectId});
    }
}

TEST_F(Provisioning, CleanUpWaitsForTheRunningStep)
{
    fakes.holdScaffold = true;
    auto token = std::make_shared<CreateProjectFlowCancelToken>();
    bool cancelled = false;
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            auto provisioning =
                CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(), project, token, {}, std::nullopt, {});
            co_await provisioning;
        } catch (const CreateProjectFlowCancelledException&) {
            cancelled = true;
        }
    };
    auto running = body();
    // The steps before the scaffold run on workers; wait until it holds.
    ASSERT_TRUE(processEventsWhile([&] { return fakes.scaffoldGate.waiting() == 0; }));
    ASSERT_EQ(fakes.scaffoldGate.waiting(), 1);
    token->cancel();
    const auto cleaned = startTask(CreateProjectFlowHelper::abortProvisioning(fakes.neighbours(), project, {}, token));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*cleaned);
    EXPECT_TRUE(fakes.remoteDeleted.isEmpty());
    // The scaffold finishes its write; the pipeline stops at its checkpoint,
    // then the clean-up removes what the scaffold wrote.
    fakes.scaffoldGate.complete(1);
    EXPECT_TRUE(processEventsUntil(*cleaned));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(managed + "/" + projectId));
    EXPECT_EQ(fakes.remoteDeleted, QStringList{projectId});
}

TEST_F(Provisioning, FailuresNameTheStepAndNoUserDoesNothing)
{
    project.typeId = "flutter_app";
    fakes.scaffoldFailure = "Flutter scaffold was not created on disk.";
    auto token = std::make_shared<CreateProjectFlowCancelToken>();
    const auto flutter =
        runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(), project, token, {}, std::nullopt, {}));
    EXPECT_FALSE(flutter.root);
    EXPECT_EQ(flutter.failedStep, "Setting up Flutter project");
    EXPECT_EQ(flutter.error, "Flutter scaffold was not created on disk.");
    EXPECT_FALSE(token->isRunning());

    // A step that throws ends the run with its name, not with an exception.
    project.typeId = "web_basic";
    fakes.scaffoldFailure.clear();
    QDir(managed).removeRecursively();
    writeTreeFile(managed + "/" + projectId, "a file where the folder goes");
    const auto blocked =
        runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(), project, token, {}, std::nullopt, {}));
    EXPECT_FALSE(blocked.root);
    EXPECT_EQ(blocked.failedStep, "Creating workspace");
    QFile::remove(managed + "/" + projectId);

    fakes.uid.clear();
    const auto nobody =
        runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(), project, token, {}, std::nullopt, {}));
    EXPECT_FALSE(nobody.root);
    EXPECT_FALSE(QFileInfo::exists(managed + "/" + projectId));
}

namespace {

// The managed Next.js runtime as ./dev installs it from the program's
// lockfile, placed where the runtime's own install leaves it.
bool placeNextRuntime()
{
    const QString installed = QStringLiteral(ORVANE_TEST_NEXT_RUNTIME);
    if (!QFileInfo(installed + "/node_modules/typescript/bin/tsc").isFile())
        return false;
    const QString managed = OrvaneRuntimePaths::managedPath(QStringLiteral("next"));
    return QFileInfo(managed + "/node_modules/typescript/bin/tsc").isFile() || QFile::link(installed, managed);
}

} // namespace

// A new project of every web template opens with no problems: after the
// creation (which links the runtime's packages in) the TypeScript compiler
// finds nothing to report in any of its files.
TEST_F(Provisioning, EveryWebTemplateTypeChecksAfterItsCreation)
{
    ASSERT_TRUE(placeNextRuntime()) << "no Next.js runtime in " << ORVANE_TEST_NEXT_RUNTIME << " (./dev installs it)";
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "no node on the PATH";
    for (const QString typeId : {"web_basic", "web_premium", "web_scroll"}) {
        SCOPED_TRACE(typeId.toStdString());
        resetManagedProjectsRoot();
        project.typeId = typeId;
        const CreateProjectProvisionResult result =
            runTask(CreateProjectFlowHelper::provisionNewProject(fakes.neighbours(), project,
                                                                 std::make_shared<CreateProjectFlowCancelToken>(), {},
                                                                 std::nullopt, {}));
        ASSERT_TRUE(result.root) << result.failedStep.toStdString() << ": " << result.error.toStdString();
        for (const char* package : {"react", "next", "gsap", "@types/react", "typescript"})
            EXPECT_TRUE(QFileInfo(*result.root + "/node_modules/" + package + "/package.json").isFile()) << package;
        QProcess tsc;
        tsc.setWorkingDirectory(*result.root);
        tsc.setProcessChannelMode(QProcess::MergedChannels);
        tsc.start(node, {*result.root + "/node_modules/typescript/bin/tsc", "--noEmit", "-p", *result.root});
        ASSERT_TRUE(tsc.waitForFinished(180000)) << "tsc did not end";
        EXPECT_EQ(tsc.exitCode(), 0) << tsc.readAll().toStdString();
    }
}
