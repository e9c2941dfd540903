#include "services/preview/preview_target_platform_helper.h"

#include "support/temp_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using P = PreviewTargetPlatform;

// A folder holding executable files of these names (a PATH entry).
QString folderWith(const QTemporaryDir& root, const QString& name, const QStringList& programs)
{
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    for (const QString& program : programs) {
        writeTreeFile(folder + u'/' + program, "#!/bin/sh\n");
        QFile::setPermissions(folder + u'/' + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

} // namespace

TEST(PreviewTargets, AWebProjectOffersTheBrowsersOfThisComputer)
{
    QTemporaryDir root;
    const QString chrome = folderWith(root, "chrome", {"google-chrome-stable"});
    const QString chromium = folderWith(root, "chromium", {"chromium"});
    const QString firefox = folderWith(root, "firefox", {"firefox-esr"});
    const QString neither = folderWith(root, "neither", {"safari", "firefox.txt"});
    writeTreeFile(root.filePath("plain/firefox")); // not executable
    const QString plain = root.filePath("plain");

    struct Row {
        const char* name;
        bool macOS;
        QStringList path;
        QList<P> offered;
    };
    const QList<Row> rows{
        {"Chrome and Firefox", false, {chrome, firefox}, {P::chrome, P::firefox}},
        {"Chromium counts as Chrome", false, {chromium}, {P::chrome}},
        {"Firefox alone", false, {firefox}, {P::firefox}},
        {"no browser: Chrome as the default", false, {neither, plain}, {P::chrome}},
        {"no Safari, macOS or iOS off macOS", false, {}, {P::chrome}},
        {"macOS: Chrome and Safari", true, {firefox}, {P::chrome, P::safari}},
    };
    for (const Row& row : rows) {
        const InstalledBrowsers browsers = PreviewTargetPlatformHelper::installedBrowsers(row.path);
        EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTargets(row.macOS, browsers), row.offered) << row.name;
    }

    // The chosen target is kept only when offered.
    const QList<P> linux{P::chrome, P::firefox};
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::firefox, linux), P::firefox);
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::safari, linux), P::chrome);
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::chrome, {P::firefox}), P::firefox);
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::ios, linux), P::chrome);
    EXPECT_EQ(PreviewTargetPlatformHelper::displayName(P::firefox), "Firefox");
}
