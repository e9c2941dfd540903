// A streaming subtree is kept until its fingerprint changes.

#include "widgets/project_editor_view/ai_assistant/ai_stream_subtree_cache_widget.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

TEST(AiStreamSubtreeCacheWidget, RebuildsOnlyWhenTheFingerprintChanges)
{
    AiStreamSubtreeCacheWidget cache;
    int builds = 0;
    const auto build = [&] {
        ++builds;
        return new QLabel(QString::number(builds));
    };
    EXPECT_TRUE(cache.setContent("a", build));
    QPointer<QWidget> first = cache.view();
    EXPECT_FALSE(cache.setContent("a", build));
    EXPECT_EQ(cache.view(), first.data());
    EXPECT_TRUE(cache.setContent("b", build));
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(cache.view()->parentWidget(), &cache);
}
