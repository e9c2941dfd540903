/*
 * Gives the transcript tests a home folder of their own for each test and a short way to build
 * messages with fixed, predictable fields.
 */
#pragma once
// A temporary home for the transcript folder, and helpers to build messages.

#include "model/message/message_model.h"
#include "support/coro_test.h"
#include "support/scoped_home.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace transcript_test {

inline MessageModel message(const QString& id, MessageRole role, const QString& content, int second = 0,
                            const QString& chatId = QStringLiteral("c1"))
{
    MessageModel m;
    m.uid = id;
    m.projectId = QStringLiteral("p1");
    m.chatId = chatId;
    m.role = role;
    m.content = content;
    // The second argument of time orders messages: a higher second means a later message, counted
    // from one fixed UTC moment.
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(second);
    return m;
}

class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_scope.emplace(home.path());
    }
    // Ends the home scope before the temporary folder is deleted.
    void TearDown() override { m_scope.reset(); }

    QTemporaryDir home;

private:
    std::optional<ScopedHome> m_scope;
};

} // namespace transcript_test
