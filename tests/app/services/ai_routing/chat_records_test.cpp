// Small chat records: request content, the first-entry key and tab restore.

#include "services/ai/conversations/ai_chat_records.h"

#include <gtest/gtest.h>

namespace {

namespace Tabs = AiChatOpenTabsRestoreHelper;

TEST(ChatRecords, ContentKeyAndDeliveryDefault)
{
    const AiChatContent content = AiChatContent::user(QStringLiteral("hi"));
    EXPECT_EQ(content.role, QStringLiteral("user"));
    // Fatal on purpose, since first() on an empty list is invalid.
    ASSERT_EQ(content.parts.size(), 1);
    EXPECT_EQ(content.parts.first().text, QStringLiteral("hi"));
    // The project id is appended straight to the prefix, with no separator.
    EXPECT_EQ(AiChatFirstEntryHelper::storageKey(QStringLiteral("p1")),
              QStringLiteral("ControllerAiAssistant._storageFirstEntryDefaultChatPrefixp1"));
    const AiUserMessageDeliveryUi none = AiUserMessageDeliveryUi::none();
    // The flags are joined with or, so a single one set fails the check without saying which.
    EXPECT_FALSE(none.visible || none.canRetry || none.canResume || none.canEdit || none.canDelete);
    EXPECT_TRUE(none.errorText.isEmpty());
}

TEST(ChatRecords, OpenTabsRestore)
{
    const QStringList tabs{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(Tabs::selectedIdForOpenTabs(tabs, QStringLiteral("  b ")), QStringLiteral("b"));
    // An id that is not open, or no id at all, falls back to the first tab.
    EXPECT_EQ(Tabs::selectedIdForOpenTabs(tabs, QStringLiteral("closed")), QStringLiteral("a"));
    EXPECT_EQ(Tabs::selectedIdForOpenTabs(tabs, std::nullopt), QStringLiteral("a"));
    // With no tabs there is nothing to fall back to, so even a given id yields no value.
    EXPECT_FALSE(Tabs::selectedIdForOpenTabs({}, QStringLiteral("a")).has_value());
    EXPECT_TRUE(Tabs::shouldLoadMessagesForChat(QStringLiteral(" a "), tabs));
    // Unlike the selection above, loading has no fallback: an id outside the open tabs is simply
    // refused.
    EXPECT_FALSE(Tabs::shouldLoadMessagesForChat(QStringLiteral("c"), tabs));
    EXPECT_FALSE(Tabs::shouldLoadMessagesForChat(std::nullopt, tabs));
    EXPECT_FALSE(Tabs::shouldLoadMessagesForChat(QStringLiteral("a"), {}));
}

} // namespace
