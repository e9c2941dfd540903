/*
 * Drives the feedback row of one AI response against a scripted host: the row asks for its status
 * when built, keeps the comment field hidden until a choice is made, hands comment and choice to
 * the host on send, and shows either the host's refusal or the thanks. One host and one row carry
 * their state through the whole test, so the refused send has to come before the accepted one.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_widget.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Offers feedback until it was sent; answers `refusal` to a submit.
class FeedbackHost final : public AiResponseFeedbackHost {
public:
    bool shouldShowResponseFeedback(const QString&) const override { return !sent; }
    void prefetchResponseFeedbackStatus(const QString& id) override { prefetched << id; }
    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString, QString comment, bool liked) override
    {
        submits << std::make_pair(comment, liked);
        // An engaged refusal keeps `sent` false; without one it turns true before changed() goes
        // out, so a listener that asks again gets the new answer.
        sent = !refusal;
        Q_EMIT changed();
        co_return std::optional<QString>(refusal); // a copy: the member stays
    }
    bool sent = false;
    std::optional<QString> refusal;
    QStringList prefetched;
    QList<std::pair<QString, bool>> submits;
};

} // namespace

TEST(ResponseFeedbackWidget, AChoiceThenSendStoresTheCommentAndThanks)
{
    FeedbackHost host;
    QWidget page;
    // The page owns the row, and the host is declared before the page, so it outlives both.
    auto& row = *new AiResponseFeedbackWidget(&host, "a1", &page);
    EXPECT_EQ(host.prefetched, QStringList{"a1"});
    EXPECT_TRUE(row.isVisibleTo(&page));
    auto* comment = row.findChild<QLineEdit*>();
    ASSERT_TRUE(comment);
    EXPECT_FALSE(comment->isVisibleTo(&page)) << "the comment waits for a choice";

    row.send();
    EXPECT_TRUE(host.submits.isEmpty()) << "nothing to send before a choice";
    host.refusal = QStringLiteral("Could not save feedback. Please try again.");
    row.choose(false);
    comment->setText("too long");
    row.send();
    drainEvents();
    EXPECT_EQ(row.noteText(), *host.refusal);
    EXPECT_TRUE(comment->isVisibleTo(&page)) << "a refused feedback can be sent again";

    // The field still holds the refused comment, so the second submit carries "too long" again,
    // now with liked true.
    host.refusal.reset();
    row.choose(true);
    row.send();
    drainEvents();
    ASSERT_EQ(host.submits.size(), 2);
    EXPECT_EQ(host.submits.last(), std::make_pair(QStringLiteral("too long"), true));
    EXPECT_EQ(row.noteText(), AiResponseFeedbackWidget::thanks);

    AiResponseFeedbackWidget* without = new AiResponseFeedbackWidget(nullptr, "a2", &page);
    EXPECT_FALSE(without->isVisibleTo(&page));
}
