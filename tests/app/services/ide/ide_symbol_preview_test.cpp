/*
 * Checks that the preview of a symbol's line comes only from regular files up to a size limit, and
 * that everything else gives an empty text.
 */
#include "services/ide/ide_symbol_navigation_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(IdeSymbolPreview, OnlyRegularFilesOfBoundedSizeArePreviewed)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("a.dart");
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first\n  second  \n");
    file.close();
    // Lines count from 0, so 1 is the second line, and the spaces around it are cut.
    EXPECT_EQ(IdeSymbolNavigationHelper::linePreview(small, 1), "second");

    // A pipe would block the reader: it is never opened.
    const QString pipe = dir.filePath("pipe.dart");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(IdeSymbolNavigationHelper::linePreview(pipe, 0), "");
    EXPECT_EQ(IdeSymbolNavigationHelper::linePreview(dir.path(), 0), "") << "a folder";

    const QString large = dir.filePath("large.dart");
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("line\n");
    // One byte over 4 MiB. The first line is still there, so only the size explains the empty
    // preview.
    ASSERT_TRUE(big.resize(4 * 1024 * 1024 + 1));
    big.close();
    EXPECT_EQ(IdeSymbolNavigationHelper::linePreview(large, 0), "");
}
