/*
 * Checks the composer's send button at two levels: the pure rules that turn the queue state into
 * an enabled flag, an icon and a tooltip, and the widget that applies them to clicks. A table of
 * states drives the rules. The widget test then takes one button from a blocked state to an open
 * one and counts its presses.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

struct SendCase {
    const char* name;
    AiComposerSendButtonInputs inputs;
    bool enabled;
    const char* icon;
    QString tooltip;
};

// Fills the inputs by position, so the arguments must keep the order of the struct's fields. Four
// of them are plain flags that could be swapped without a compile error.
AiComposerSendButtonInputs with(bool canQueue, bool queuePending, bool editingQueued, int queued, bool optimising,
                                std::optional<QString> reason, bool hasContent)
{
    return {canQueue, queuePending, editingQueued, queued, optimising, std::move(reason), hasContent};
}

const QString indexing = QStringLiteral("Codebase indexing is still 40%. Please wait.");

} // namespace

TEST(AiComposerSendButton, EnableRulesIconsAndTooltipsFollowTheQueueState)
{
    // The rows also fix which state wins. Editing gives "check" even while busy, being busy gives
    // "queue", and the rest give the arrow. Pending prompts block sending once the turn is over,
    // unless one of them is being edited. A reason that isn't blank disables the button and
    // replaces the tooltip, but leaves the icon as it was.
    const SendCase cases[] = {
        {"idle with text sends", with(false, false, false, 0, false, {}, true), true, "arrow_upward",
         QStringLiteral("Send")},
        {"idle without content", with(false, false, false, 0, false, {}, false), false, "arrow_upward",
         QStringLiteral("Send")},
        {"busy, nothing queued", with(true, false, false, 0, false, {}, true), true, "queue",
         QStringLiteral("Queue message")},
        {"busy, two queued", with(true, true, false, 2, false, {}, true), true, "queue",
         QStringLiteral("Queue message (2 waiting)")},
        {"busy without content", with(true, true, false, 2, false, {}, false), false, "queue",
         QStringLiteral("Queue message (2 waiting)")},
        {"draining after the turn", with(false, true, false, 1, false, {}, true), false, "arrow_upward",
         QStringLiteral("Queued messages are sending")},
        {"editing a queued prompt while draining", with(false, true, true, 1, false, {}, true), true, "check",
         QStringLiteral("Save queue edit")},
        {"editing while busy", with(true, true, true, 1, false, {}, true), true, "check",
         QStringLiteral("Save queue edit")},
        {"optimising", with(false, false, false, 0, true, {}, true), false, "arrow_upward", QStringLiteral("Send")},
        {"indexing blocks whatever else holds", with(true, true, true, 3, false, indexing, true), false, "check",
         indexing},
        {"a blank reason blocks nothing", with(false, false, false, 0, false, QStringLiteral("  "), true), true,
         "arrow_upward", QStringLiteral("Send")},
    };
    for (const SendCase& c : cases) {
        // Names the row in a failure message, and the checks below don't stop the loop, so one run
        // reports all the rows that fail.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiComposerSendButtonRules::isEnabled(c.inputs), c.enabled);
        EXPECT_EQ(AiComposerSendButtonRules::iconName(c.inputs), QString::fromLatin1(c.icon));
        EXPECT_EQ(AiComposerSendButtonRules::tooltip(c.inputs), c.tooltip);
    }
}

TEST(AiComposerSendButton, PressesOnlyWhileEnabledAndKeepsItsTooltipWhenDisabled)
{
    AiAssistantComposerSendButton button;
    button.show();
    QSignalSpy pressed(&button, &AiAssistantComposerSendButton::pressed);
    button.setInputs(with(false, true, false, 1, false, {}, true));
    // Qt delivers no clicks to a disabled widget, but this one stays enabled, so the count of 0
    // shows that the button itself ignores the click.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_TRUE(button.isEnabled()); // the widget, so the tooltip shows
    EXPECT_EQ(button.toolTip(), QStringLiteral("Queued messages are sending"));

    button.setInputs(with(false, false, false, 0, false, {}, true));
    QTest::mouseClick(&button, Qt::LeftButton);
    // The spy counts over both clicks, so 1 means that the second was reported and the first was
    // not.
    EXPECT_EQ(pressed.count(), 1);
}
