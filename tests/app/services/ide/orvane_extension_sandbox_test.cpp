// The sandbox of an extension's script is the agent's commands' sandbox:
// the table of cases the sidecar's tests run as well, then the extension's
// own folder shown from its checked copy, and the byte budget.

#include "services/ide/orvane_extension_sandbox.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An element that is not a string makes get throw, so a malformed table fails the test instead of
// being skipped over.
QStringList texts(const nlohmann::json& array)
{
    QStringList list;
    for (const nlohmann::json& text : array)
        list << QString::fromStdString(text.get<std::string>());
    return list;
}

// The argument list is compared in three adjoining slices: the shared base, the mounts up to
// --chdir, and everything from --chdir to the end. Together they cover the whole list, so an
// extra, missing or reordered argument fails the row.
TEST(OrvaneExtensionSandbox, HoldsTheSharedCasesOfTheCommandSandbox)
{
    QFile file(QStringLiteral(ORVANE_TEST_FIXTURES "/command_sandbox/cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json table = nlohmann::json::parse(file.readAll().toStdString());
    const QStringList base = texts(table["base"]);
    const QStringList shell = texts(table["shell"]);
    // With no cases the loop below would pass without checking anything.
    ASSERT_FALSE(table["cases"].empty());
    for (const nlohmann::json& row : table["cases"]) {
        SCOPED_TRACE(row["why"].get<std::string>());
        QTemporaryDir dir;
        // Resolved first, so that a temporary folder reached through a symbolic link does not give
        // expected paths that differ from resolved ones.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        // The table's paths are relative to the row's temporary folder: "a/b" becomes root +
        // "/a/b". Only "/" stands for itself.
        const auto at = [&](const nlohmann::json& relative) {
            const QString text = QString::fromStdString(relative.get<std::string>());
            return text == QStringLiteral("/") ? text : root + QLatin1Char('/') + text;
        };
        for (const nlohmann::json& folder : row["folders"])
            QDir().mkpath(at(folder));
        OrvaneExtensionSandboxLayout layout;
        layout.project = at(row["project"]);
        layout.extensionFolder = *layout.project + QStringLiteral("/.orvane/extensions/tools");
        layout.copy = root + QStringLiteral("/copy");
        for (const nlohmann::json& folder : row["hidden"])
            layout.hidden << at(folder);
        // 1024 bytes are two blocks of 512, which is the "2" expected after the shell's arguments
        // below.
        layout.fileBytes = 1024;

        const QStringList args =
            OrvaneExtensionSandbox::sandboxArguments(layout, false, {QStringLiteral("sh"), QStringLiteral("run.sh")});
        EXPECT_EQ(args.mid(0, base.size()), base);
        QStringList mounts;
        // The first element of a mount is the option and is taken literally; the rest are paths
        // and go through at, hence the start at 1.
        for (const nlohmann::json& mount : row["mounts"]) {
            mounts << QString::fromStdString(mount[0].get<std::string>());
            for (std::size_t i = 1; i < mount.size(); ++i)
                mounts << at(mount[i]);
        }
        // Then the extension's own folder, the checked copy read-only.
        mounts << QStringLiteral("--ro-bind") << layout.copy << layout.extensionFolder;
        const qsizetype chdir = args.indexOf(QStringLiteral("--chdir"));
        EXPECT_EQ(args.mid(base.size(), chdir - base.size()), mounts);
        const QStringList start = QStringList{QStringLiteral("--chdir"), layout.extensionFolder, QStringLiteral("--")}
                                  + shell + QStringList{QStringLiteral("2"), QStringLiteral("sh"), QStringLiteral("run.sh")};
        EXPECT_EQ(args.mid(chdir), start);
    }
}

TEST(OrvaneExtensionSandbox, SizesEveryTmpfsWhereBubblewrapCan)
{
    OrvaneExtensionSandboxLayout layout;
    layout.extensionFolder = QStringLiteral("/ext");
    layout.copy = QStringLiteral("/copy");
    layout.hidden = {QStringLiteral("/hidden")};
    layout.tmpfsBytes = 4096;
    layout.fileBytes = 1025;
    const QString sized = OrvaneExtensionSandbox::sandboxArguments(layout, true, {QStringLiteral("x")}).join(u' ');
    // The space after the path is part of the match, so a longer path that merely begins with /tmp
    // does not satisfy it.
    EXPECT_TRUE(sized.contains(QStringLiteral("--size 4096 --tmpfs /tmp "))) << sized.toStdString();
    EXPECT_TRUE(sized.contains(QStringLiteral("--size 4096 --tmpfs /hidden "))) << sized.toStdString();
    // The byte budget rounds up: two blocks hold 1024 bytes, and the one byte left over needs a
    // third.
    EXPECT_TRUE(sized.endsWith(QStringLiteral(" sh 3 x"))) << "1025 bytes are three blocks of 512";
    // The layout still carries tmpfsBytes here; the false flag alone must keep --size out. On a
    // list, contains compares whole arguments.
    EXPECT_FALSE(OrvaneExtensionSandbox::sandboxArguments(layout, false, {QStringLiteral("x")}).contains(
        QStringLiteral("--size")));
}

} // namespace
