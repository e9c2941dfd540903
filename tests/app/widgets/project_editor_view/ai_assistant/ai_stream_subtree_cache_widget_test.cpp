// A streaming block is refreshed only when its fingerprint changes.

#include "widgets/project_editor_view/ai_assistant/messages/ai_stream_subtree_cache_widget.h"

#include <QLabel>

#include <gtest/gtest.h>

// Four calls give three refreshes: "a" is new, the second "a" matches and is skipped, "b" differs,
// and the last "b" runs again only because of the invalidate before it. The label text and
// refreshCount must agree on that number.
TEST(AiStreamSubtreeCacheWidget, RefreshesOnlyWhenTheFingerprintChangesOrIsForgotten)
{
    AiStreamSubtreeCacheWidget cache;
    auto* label = new QLabel;
    cache.setChild(label);
    EXPECT_EQ(label->parentWidget(), &cache);
    int refreshes = 0;
    const auto refresh = [&] { label->setText(QString::number(++refreshes)); };
    EXPECT_TRUE(cache.refreshIf("a", refresh));
    EXPECT_FALSE(cache.refreshIf("a", refresh));
    EXPECT_TRUE(cache.refreshIf("b", refresh));
    cache.invalidate();
    EXPECT_TRUE(cache.refreshIf("b", refresh));
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(cache.refreshCount(), 3);
    EXPECT_EQ(label->text(), "3");
}
