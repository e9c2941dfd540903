// The npm packages of web previews: the bare names a project imports, the
// generated package.json, the install decision and npm run, the import map
// from package manifests, and the managed block in a page.

#include "infra/settings/app_settings.h"
#include "services/preview/next_project_helper.h"
#include "services/preview/web_npm_preview_helper.h"

#include "support/coro_test.h"
#include "support/fake_tool_bin.h"
#include "support/fake_web_preview_runtimes.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <mutex>

#include <sys/time.h>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// text comparison in the caller. A missing file and an empty one look the same here.
QString readPreviewText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sets the modification time of a file or folder.
void setModified(const QString& path, int secondsAfter)
{
    // The fixed UTC base makes the times independent of the clock and time zone. Only the
    // differences between offsets matter: two paths given the same offset get exactly the same
    // time, down to the zero microseconds.
    const qint64 base = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    // `utimes` takes the access time first and the modification time second; both get the same
    // value.
    struct timeval times[2] = {{static_cast<time_t>(base + secondsAfter), 0}, {static_cast<time_t>(base + secondsAfter), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

class WebNpmPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty list is an override saying there are no further places to look for npm, unlike
        // the `std::nullopt` in `TearDown`, which removes the override. Without it, an npm
        // installed on the test machine could change the results.
        WebNpmPreviewHelper::setFurtherNpmLocationsForTesting(QStringList{});
        // `which` finds no npm on an empty PATH.
        m_runtimes.shellEnvironmentOverlay.insert(QStringLiteral("PATH"), m_empty.path());
    }
    // The overrides and the settings live outside the fixture object, so they would carry over
    // into later tests in the same process.
    void TearDown() override
    {
        WebNpmPreviewHelper::setFurtherNpmLocationsForTesting(std::nullopt);
        WebNpmPreviewHelper::setScanObserverForTesting({});
        AppSettings::reload();
    }

    QString root() const { return m_project.path(); }
    QString file(const QString& relative) const { return m_project.path() + u'/' + relative; }

    // Runs the preparation to its end and collects its log lines in `m_log`. The lines pile up
    // over several calls, so a test that checks a later call clears the list first. `m_runtimes`
    // is handed over anew on each call, so changes made between calls take effect.
    WebNpmPreviewResult prepare()
    {
        return runTask(WebNpmPreviewHelper::prepare(root(), [this](const QString& line) { m_log << line; }, m_runtimes));
    }

    QTemporaryDir m_project;
    QTemporaryDir m_empty;
    FakeWebPreviewRuntimes m_runtimes;
    QStringList m_log;
};

TEST(BareNames, SpecifiersReduceToTheirRootPackage)
{
    struct Row {
        const char* specifier;
        const char* root;
    };
    // An empty root means the specifier names no npm package: relative and absolute paths, `node:`
    // modules, URLs and the `@/` alias, whose scope is empty. A scoped name keeps two segments and
    // a plain one keeps one; a lone `@scope` comes back as it is.
    for (const Row& row : std::initializer_list<Row>{{"@scope/pkg/sub", "@scope/pkg"},
                                                    {"lodash/merge", "lodash"},
                                                    {"react", "react"},
                                                    {"@scope", "@scope"},
                                                    {"./util.js", ""},
                                                    {"/abs.js", ""},
                                                    {"node:fs", ""},
                                                    {"@/components/x", ""},
                                                    {"https://cdn.example/x.js", ""},
                                                    {"data:text/javascript,1", ""}})
        EXPECT_EQ(WebNpmPreviewHelper::rootPackageName(QString::fromUtf8(row.specifier)), QString::fromUtf8(row.root))
            << row.specifier;

    // Covers default, side-effect, dynamic and re-export forms. The dynamic import has spaces
    // inside its parentheses and must still be found. `react/jsx-runtime` reduces to `react`,
    // which is already listed, so the result holds each package once, in order of first
    // appearance.
    const QString source = QStringLiteral(
        "import React from 'react';\nimport './side.css';\nimport 'gsap/ScrollTrigger';\n"
        "const m = await import( \"@scope/pkg/sub\" );\nexport { x } from \"./local.js\";\n"
        "import x from 'http://cdn.example/x.js';\nimport y from 'node:path';\nimport z from '@/lib/z';\n"
        "import bad from 'Not A Name';\nimport again from 'react/jsx-runtime';\n");
    EXPECT_EQ(WebNpmPreviewHelper::collectBarePackageNamesFromSource(source),
              (QStringList{"react", "gsap", "@scope/pkg"}));
}

TEST_F(WebNpmPreview, TheScanSkipsEveryNodeModulesOutputFoldersAndLinks)
{
    // Each file imports a package name of its own, so an unexpected name in the result tells at
    // once which skipping rule broke.
    writeTreeFile(file("src/main.ts"), "import three from 'three';");
    writeTreeFile(file("src/deep/node_modules/dep/index.js"), "import nested from 'nested-dep';");
    writeTreeFile(file("node_modules/x/index.js"), "import top from 'top-dep';");
    writeTreeFile(file("dist/bundle.js"), "import built from 'built-dep';");
    writeTreeFile(file("src/app.jsx"), "import lodash from 'lodash';");
    writeTreeFile(file("src/readme.md"), "import md from 'markdown-dep';");
    // The byte 0xff never occurs in valid UTF-8, so this file can't be decoded as such, and its
    // import must not reach the result.
    writeTreeFile(file("src/latin1.js"), "import bad from 'latin\xff';");
    writeTreeFile(m_empty.path() + QStringLiteral("/outside.js"), "import outside from 'outside-dep';");
    // The link points at the folder holding `outside.js`; following it would add `outside-dep` and
    // could lead a scan out of the project.
    std::filesystem::create_directory_symlink(m_empty.path().toStdString(), file("linked").toStdString());

    const QStringList names = WebNpmPreviewHelper::collectBarePackageNames(root());
    // Compared as sets, because the order in which files are visited is not part of this check.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"three", "lodash"}));
}

TEST_F(WebNpmPreview, AProjectWithoutManifestGetsOneInDiscoveryOrderAndTheManagedRuntimes)
{
    // A page without any bare import leaves the project untouched: an empty result, no manifest
    // written and nothing logged.
    writeTreeFile(file("index.html"), "<html></html>");
    EXPECT_EQ(prepare(), WebNpmPreviewResult{});
    EXPECT_FALSE(QFileInfo::exists(file("package.json")));
    EXPECT_TRUE(m_log.isEmpty());

    writeTreeFile(file("main.js"), "import * as THREE from 'three';\nimport { ScrollTrigger } from 'gsap/ScrollTrigger';\n");
    m_runtimes.three = true;
    m_runtimes.next = true;
    // The Next runtime offers `gsap` from its own module folder, so the manifest written there,
    // not one in the project, decides the mapped file.
    m_runtimes.nextPackages = {"gsap"};
    m_runtimes.nextModules = m_empty.path() + QStringLiteral("/next_modules");
    writeTreeFile(m_runtimes.nextModules + QStringLiteral("/gsap/package.json"), R"({"main": "dist/gsap.js"})");

    std::mutex scansLock;
    QList<QThread*> scanThreads;
    // The observer is called on the thread that scans, hence the lock around the list. It captures
    // locals of this test by reference, so no scan may run once the test body has ended.
    WebNpmPreviewHelper::setScanObserverForTesting([&] {
        const std::lock_guard lock(scansLock);
        scanThreads << QThread::currentThread();
    });
    const WebNpmPreviewResult result = prepare();
    // An assertion rather than an expectation, since `first()` below needs a non-empty list.
    ASSERT_EQ(scanThreads.size(), 1) << "the import map reuses the preparation's scan";
    EXPECT_NE(scanThreads.first(), QThread::currentThread()) << "the scan runs on a worker";
    // The text is compared exactly, so indentation and key order count. `three` stands before
    // `gsap` because `main.js` imports it first.
    EXPECT_EQ(readPreviewText(file("package.json")),
              QStringLiteral("{\n  \"name\": \"orvane-preview\",\n  \"private\": true,\n  \"type\": \"module\",\n"
                             "  \"dependencies\": {\n    \"three\": \"latest\",\n    \"gsap\": \"latest\"\n  }\n}\n"));
    EXPECT_EQ(m_log, (QStringList{"Created package.json for preview dependencies: three, gsap\n",
                                  "Using bundled Orvane runtimes.\n"}));
    // Both packages come from the bundled runtimes, so npm stays unused although a `package.json`
    // now exists.
    EXPECT_FALSE(result.npmUsed);
    // The key ending in a slash is a prefix: `three/addons/x.js` resolves to
    // `/orvane-runtime/three/examples/jsm/x.js`. The `gsap` target joins the runtime's URL with
    // the `main` value from the manifest above.
    EXPECT_EQ(result.importMap, (ImportMap{{"three", "/orvane-runtime/three/build/three.module.js"},
                                           {"three/addons/", "/orvane-runtime/three/examples/jsm/"},
                                           {"gsap", "/orvane-runtime/next/node_modules/gsap/dist/gsap.js"}}));
    EXPECT_TRUE(m_runtimes.linkedProjects.isEmpty()) << "not a Next.js project";
}

TEST_F(WebNpmPreview, DependenciesKeepTheirOrderAndLaterSectionsWin)
{
    // `react` appears in two sections: it keeps its first place in the list but takes the later
    // value, `19.0.0`. The version of `vue` is a JSON number and comes back as the string `3`.
    writeTreeFile(file("package.json"), R"({"dependencies": {"react": "^19", "lodash": "4"},
        "devDependencies": {"typescript": "^5", "react": "19.0.0"}, "peerDependencies": {"vue": 3}})");
    EXPECT_EQ(WebNpmPreviewHelper::readPackageJsonDependencies(root()),
              (PackageDependencies{{"react", "19.0.0"}, {"lodash", "4"}, {"typescript", "^5"}, {"vue", "3"}}));
    // A manifest that doesn't parse yields an empty list instead of an exception.
    writeTreeFile(file("package.json"), "{ not json");
    EXPECT_TRUE(WebNpmPreviewHelper::readPackageJsonDependencies(root()).isEmpty());
}

TEST_F(WebNpmPreview, TheInstallDecisionFollowsTheFileTimes)
{
    // The numbers are seconds passed to `setModified`; `std::nullopt` means the file or folder is
    // not created at all.
    struct Row {
        std::optional<int> manifest;
        std::optional<int> lock;
        std::optional<int> modules;
        bool needs;
    };
    // The last row shows two limits: equal times count as up to date, and a missing lock file
    // alone doesn't call for an install.
    const QList<Row> rows{
        {10, std::nullopt, std::nullopt, true}, // no node_modules
        {std::nullopt, std::nullopt, 20, true}, // no package.json
        {10, 5, 20, true},                      // lock older than package.json
        {10, 15, 5, true},                      // node_modules older
        {10, 15, 20, false},
        {10, std::nullopt, 10, false},
    };
    for (const Row& row : rows) {
        // A fresh folder for each row keeps files of the row before from affecting the decision.
        QTemporaryDir project;
        const QString at = project.path();
        if (row.manifest) {
            writeTreeFile(at + QStringLiteral("/package.json"), "{}");
            setModified(at + QStringLiteral("/package.json"), *row.manifest);
        }
        if (row.lock) {
            writeTreeFile(at + QStringLiteral("/package-lock.json"), "{}");
            setModified(at + QStringLiteral("/package-lock.json"), *row.lock);
        }
        if (row.modules) {
            QDir().mkpath(at + QStringLiteral("/node_modules"));
            // The time is set after the folder exists and nothing is written into it afterwards,
            // since a new entry would change its modification time.
            setModified(at + QStringLiteral("/node_modules"), *row.modules);
        }
        EXPECT_EQ(WebNpmPreviewHelper::needsInstall(at), row.needs)
            << row.manifest.value_or(-1) << " " << row.lock.value_or(-1) << " " << row.modules.value_or(-1);
    }
}

TEST_F(WebNpmPreview, NpmRunsWithoutInstallScriptsUnlessTheSettingAllowsThem)
{
    writeTreeFile(file("package.json"), R"({"dependencies": {"lodash": "^4.17.21", "typescript": "^5"}})");
    // No npm anywhere.
    try {
        prepare();
        // Reached only when `prepare` doesn't throw; without this line a missing exception would
        // pass unnoticed.
        ADD_FAILURE() << "no npm, yet prepared";
    } catch (const WebNpmPreviewException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("This project uses npm packages (lodash, typescript). Install Node.js "
                                                  "from https://nodejs.org to enable preview."));
    }

    FakeToolBin tools;
    m_runtimes.npm = tools.add(QStringLiteral("npm"));
    const QString log = m_empty.path() + QStringLiteral("/npm.log");
    tools.setEnv("FAKE_NPM_LOG", log.toUtf8());
    tools.setEnv("FAKE_NPM_STDOUT", "added 1 package");
    m_log.clear();
    const WebNpmPreviewResult result = prepare();
    // The fake npm succeeds but creates no packages, so npm counts as used while the import map
    // stays empty, which leads to the warning checked next.
    EXPECT_EQ(result, (WebNpmPreviewResult{true, {}}));
    EXPECT_EQ(m_log, (QStringList{"Installing npm dependencies…\n", "added 1 package\n", "npm dependencies installed.\n",
                                  "Warning: could not build import map for npm packages. Preview may stay blank.\n"}));

    // The project still has no `node_modules`, so the next call installs again, this time with
    // scripts allowed.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::previewNpmAllowScripts), QStringLiteral("true"));
    tools.setEnv("FAKE_NPM_EXIT", "3");
    tools.setEnv("FAKE_NPM_STDERR", "npm ERR! 404");
    try {
        prepare();
        ADD_FAILURE() << "npm failed, yet prepared";
    } catch (const WebNpmPreviewException& error) {
        // The message joins the exit code, the standard output and the error output. `added 1
        // package` is there because the output set for the first run still applies.
        EXPECT_EQ(error.message(), QStringLiteral("npm install failed (exit 3).\nadded 1 package\nnpm ERR! 404"));
    }
    // Two lines for two runs: the first attempt, without npm, added none. Only the run under the
    // default setting carries `--ignore-scripts`.
    EXPECT_EQ(readPreviewText(log), QStringLiteral("install --no-audit --no-fund --loglevel=error --ignore-scripts\n"
                                            "install --no-audit --no-fund --loglevel=error\n"));

    // node_modules newer than package.json: up to date, and the project's own
    // package is mapped.
    tools.setEnv("FAKE_NPM_EXIT", "0");
    // This must come before the times are set, because creating `lodash` inside `node_modules`
    // changes that folder's own time.
    writeTreeFile(file("node_modules/lodash/package.json"), R"({"main": "lodash.js"})");
    setModified(file("package.json"), 0);
    setModified(file("node_modules"), 10);
    m_log.clear();
    // With the manifest at 0, the folder at 10 and no lock file, no install is needed.
    // `typescript` is a dependency too, but it has no folder in `node_modules` and so gets no
    // entry.
    EXPECT_EQ(prepare(), (WebNpmPreviewResult{true, {{"lodash", "/node_modules/lodash/lodash.js"}}}));
    EXPECT_EQ(m_log, QStringList{"npm dependencies up to date.\n"});
}

TEST_F(WebNpmPreview, ExportsMapToSubpathsAndPrefixes)
{
    const QString modules = file("node_modules");
    writeTreeFile(modules + QStringLiteral("/p/package.json"), R"({"main": "main.js", "exports": {
        ".": "./index.js",
        "./client": {"import": "./client.mjs", "require": "./client.cjs"},
        "./server": {"default": "./server.js"},
        "./utils/*": "./dist/utils/*",
        "./nested": {"import": {"types": "./x.d.ts"}},
        "import": "./top-level-condition.js"}})");
    EXPECT_EQ(WebNpmPreviewHelper::importEntriesForPackage(QString(), modules, QStringLiteral("p")),
              (ImportMap{{"p", "/node_modules/p/./index.js"},
                         {"p/client", "/node_modules/p/./client.mjs"},
                         {"p/server", "/node_modules/p/./server.js"},
                         {"p/utils/", "/node_modules/p/./dist/utils/"}}));

    // Here `exports` is a plain string, and the entry comes from `module`, ahead of both `exports`
    // and `main`. The first argument takes the place of the leading slash in the URL.
    writeTreeFile(modules + QStringLiteral("/q/package.json"), R"({"exports": "./q.js", "module": "q.mjs", "main": "q.cjs"})");
    EXPECT_EQ(WebNpmPreviewHelper::importEntriesForPackage(QStringLiteral("/orvane-runtime/next/"), modules, QStringLiteral("q")),
              (ImportMap{{"q", "/orvane-runtime/next/node_modules/q/q.mjs"}}));
    // Valid JSON that is not an object gives no entries.
    writeTreeFile(modules + QStringLiteral("/r/package.json"), "[1, 2]");
    EXPECT_TRUE(WebNpmPreviewHelper::importEntriesForPackage(QString(), modules, QStringLiteral("r")).isEmpty());
}

TEST(ImportMapInjection, TheManagedBlockGoesBeforeHeadScriptOrTop)
{
    const ImportMap map{{"react", "/node_modules/react/index.js"}};
    // The block itself ends without a line break; one follows it where it is inserted, but not
    // where it replaces an older managed block.
    const QString block = QStringLiteral("<script type=\"importmap\" data-orvane-preview=\"true\">\n{\n  \"imports\": {\n"
                                         "    \"react\": \"/node_modules/react/index.js\"\n  }\n}\n</script>");
    const QString handWritten = QStringLiteral("<script type=\"importmap\">{\"imports\": {}}</script>");
    struct Row {
        QString html;
        QString expected;
    };
    // Without a managed block, hand-written maps are removed and the new block goes before the
    // closing head tag, whatever its case, else before the first remaining script, else at the
    // top. In the second row the removed map doesn't count as that script. The last row finds the
    // marker despite single quotes, spaces around the equals sign and capitals.
    const QList<Row> rows{
        {"<html><HEAD>" + handWritten + "<title>t</title></HEAD><body></body></html>",
         "<html><HEAD><title>t</title>" + block + "\n</HEAD><body></body></html>"},
        {"<body>" + handWritten + "<p>x</p><script src=\"a.js\"></script></body>",
         "<body><p>x</p>" + block + "\n<script src=\"a.js\"></script></body>"},
        {"<p>plain</p>", block + "\n<p>plain</p>"},
        // A managed block is replaced in place; hand-written maps stay.
        {"<head>" + handWritten + "<script type='importmap' data-orvane-preview = 'TRUE'>{\"old\": 1}</script></head>",
         "<head>" + handWritten + block + "</head>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WebNpmPreviewHelper::injectImportMapIntoHtml(row.html, map), row.expected) << row.html.toStdString();
    // An empty map adds no block and leaves the page as it was.
    EXPECT_EQ(WebNpmPreviewHelper::injectImportMapIntoHtml(QStringLiteral("<head></head>"), {}), QStringLiteral("<head></head>"));
}

TEST_F(WebNpmPreview, NextProjectsAreKnownByConfigOrManifest)
{
    EXPECT_FALSE(NextProjectHelper::isNextProjectPath(root()));
    writeTreeFile(file("package.json"), R"({"devDependencies": {"next": "15.1.0"}})");
    EXPECT_TRUE(NextProjectHelper::isNextProjectPath(root()));
    // Here `next` occurs only inside the description's value, not as a dependency.
    writeTreeFile(file("package.json"), R"({"dependencies": {"react": "19"}, "description": "\"next\""})");
    EXPECT_FALSE(NextProjectHelper::isNextProjectPath(root())) << "valid JSON is read as JSON";
    writeTreeFile(file("package.json"), R"({"dependencies": {"next": "15"},)");
    EXPECT_TRUE(NextProjectHelper::isNextProjectPath(root())) << "broken JSON naming \"next\"";
    // The empty manifest rules out a match by dependency, so only the config file can give the
    // answer.
    writeTreeFile(file("package.json"), "{}");
    writeTreeFile(file("next.config.mjs"), "export default {};");
    EXPECT_TRUE(NextProjectHelper::isNextProjectPath(root()));
    // A path of nothing but spaces is no project.
    EXPECT_FALSE(NextProjectHelper::isNextProjectPath(QStringLiteral("   ")));
}

} // namespace
