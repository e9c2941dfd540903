/*
 * Checks which preview targets are offered and how each is described. The first test builds
 * folders of fake programs, passes them as a search path to installedBrowsers(), and feeds the
 * result to webPreviewTargets(), whose list then limits the choice in webPreviewTarget(). The
 * second holds the texts, the availability with and without Xcode and the two normalising rules in
 * one table. The last covers how the answer of xcode-select is judged.
 */
#include "services/preview/preview_target_platform_helper.h"

#include "support/process_wait.h"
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
        // The owner's execute bit is what makes these files count as programs; plain/firefox below
        // is written without it and is not found.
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
    // Names have to match in full: "firefox.txt" is no Firefox, and a program named "safari" adds
    // no target.
    const QString neither = folderWith(root, "neither", {"safari", "firefox.txt"});
    writeTreeFile(root.filePath("plain/firefox")); // not executable
    const QString plain = root.filePath("plain");

    struct Row {
        const char* name;
        bool macOS;
        QStringList path;
        QList<P> offered;
    };
    // Chrome is offered when it or Chromium is found, and also when no browser is, so the menu
    // does not end up empty. Firefox alone leaves Chrome out. In the macOS row the path holds only
    // Firefox, yet Chrome and Safari are offered and Firefox is not.
    const QList<Row> rows{
        {"Chrome and Firefox", false, {chrome, firefox}, {P::chrome, P::firefox}},
        {"Chromium counts as Chrome", false, {chromium}, {P::chrome}},
        {"Firefox alone", false, {firefox}, {P::firefox}},
        {"no browser: Chrome as the default", false, {neither, plain}, {P::chrome}},
        {"no Safari, macOS or iOS off macOS", false, {}, {P::chrome}},
        {"macOS: Chrome and Safari", true, {firefox}, {P::chrome, P::safari}},
    };
    for (const Row& row : rows) {
        // The folders are passed in, so browsers installed on the machine cannot change the
        // result.
        const InstalledBrowsers browsers = PreviewTargetPlatformHelper::installedBrowsers(row.path);
        EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTargets(row.macOS, browsers), row.offered) << row.name;
    }

    // The chosen target is kept only when offered.
    const QList<P> linux{P::chrome, P::firefox};
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::firefox, linux), P::firefox);
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::safari, linux), P::chrome);
    // A target that is not offered gives way to one that is, so Chrome is no fixed fallback.
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::chrome, {P::firefox}), P::firefox);
    EXPECT_EQ(PreviewTargetPlatformHelper::webPreviewTarget(P::ios, linux), P::chrome);
    EXPECT_EQ(PreviewTargetPlatformHelper::displayName(P::firefox), "Firefox");
}

TEST(PreviewTargets, AvailabilityLabelsAndNormalisersOfEveryTarget)
{
    using A = PreviewTargetAvailability;
    struct Row {
        P target;
        A withoutXcode;
        A withXcode;
        QString subtitleWithoutXcode;
        QString blocked;
        QString flutterLabel;
        // The two rules differ: for Flutter, Edge and Windows become Chrome and the other rows
        // keep their target; for the web, only Chrome and Safari stay and the other rows become
        // Chrome.
        P flutter;
        P web;
    };
    const QString installXcode = "Install Xcode from the Mac App Store to preview on macOS and iOS.";
    const QList<Row> rows{
        {P::chrome, A::available, A::available, "", "", "Chrome (web)", P::chrome, P::chrome},
        {P::safari, A::available, A::available, "", "", "Safari (web)", P::safari, P::safari},
        {P::edge, A::available, A::available, "", "", "Edge (web)", P::chrome, P::chrome},
        {P::macos, A::requiresXcode, A::available, "Install Xcode", installXcode, "macOS", P::macos, P::chrome},
        {P::ios, A::requiresXcode, A::available, "Install Xcode", installXcode, "iOS", P::ios, P::chrome},
        {P::android, A::comingSoon, A::comingSoon, "Coming soon", "Android preview is coming soon.", "Android",
         P::android, P::chrome},
        {P::windows, A::comingSoon, A::comingSoon, "Coming soon", "Windows preview is coming soon.", "Windows",
         P::chrome, P::chrome},
    };
    for (const Row& row : rows) {
        const std::string name = PreviewTargetPlatformHelper::displayName(row.target).toStdString();
        EXPECT_EQ(PreviewTargetPlatformHelper::availability(row.target, false), row.withoutXcode) << name;
        EXPECT_EQ(PreviewTargetPlatformHelper::availability(row.target, true), row.withXcode) << name;
        EXPECT_EQ(PreviewTargetPlatformHelper::menuSubtitle(row.target, false), row.subtitleWithoutXcode) << name;
        // Takes no Xcode flag: the message for macOS and iOS is the same with Xcode present, so it
        // says nothing about whether the target is blocked now.
        EXPECT_EQ(PreviewTargetPlatformHelper::blockedSelectionMessage(row.target), row.blocked) << name;
        EXPECT_EQ(PreviewTargetPlatformHelper::flutterBrowserMenuLabel(row.target), row.flutterLabel) << name;
        EXPECT_EQ(PreviewTargetPlatformHelper::normalizePlatform(row.target), row.flutter) << name;
        EXPECT_EQ(PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(row.target), row.web) << name;
    }
    EXPECT_EQ(PreviewTargetPlatformHelper::menuSubtitle(P::ios, true), "");
    EXPECT_TRUE(PreviewTargetPlatformHelper::xcodeMacAppStoreUri.endsWith("/app/xcode/id497799835"));
}

TEST(PreviewTargets, XcodeCountsOnlyWithAFolderAndExitZero)
{
    EXPECT_TRUE(PreviewTargetPlatformHelper::xcodeSelectAnswerMeansInstalled(0, "/Applications/Xcode.app\n"));
    // Exit code 0 with blank output is not enough, and neither is a folder with exit code 2: both
    // conditions have to hold.
    EXPECT_FALSE(PreviewTargetPlatformHelper::xcodeSelectAnswerMeansInstalled(0, "  \n"));
    EXPECT_FALSE(PreviewTargetPlatformHelper::xcodeSelectAnswerMeansInstalled(2, "/Library/Developer"));
#ifndef Q_OS_MACOS
    // On macOS the answer depends on the machine, so it is checked only elsewhere.
    EXPECT_FALSE(awaitReal(PreviewTargetPlatformHelper::isXcodeInstalled()));
#endif
}
