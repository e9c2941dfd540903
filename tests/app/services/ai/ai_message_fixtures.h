/*
 * Reads one named text as UTF-8; a file that cannot be opened fails the test and yields empty
 * text.
 */
#pragma once
// Message texts of the fixture corpus (tests/fixtures/ai_messages).

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

inline QString aiMessageFixture(const char* name)
{
    QFile file(QStringLiteral(ORVANE_TEST_FIXTURES "/ai_messages/") + QLatin1StringView(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}
