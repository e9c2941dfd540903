// The texts a send builds: an attachment's token at the end of the message,
// and a file name made safe for its storage path.

#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/conversations/chat_attachment_helper.h"

#include <gtest/gtest.h>

TEST(AppendAttachmentToken, AppendsOnceAndReplacesAPartialMention)
{
    struct Case {
        QString name;
        QString text;
        QString expected;
    };
    const QList<Case> cases = {
        {"shot.png", "look at @sh", "look at @shot.png "},
        {"shot.png", "see @shot.png now", "see @shot.png now"},
        {"shot.png", "", "@shot.png "},
        {"my file.txt", "read  ", "read @\"my file.txt\" "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiComposerMentionFormatter::appendAttachmentToken(c.name, c.text), c.expected) << qPrintable(c.text);
}

TEST(SanitizeFileName, KeepsSafeCharactersAndNeverNamesAFolder)
{
    struct Case {
        QString name;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("my résumé (1).pdf"), QStringLiteral("my r_sum_ _1_.pdf")},
        {"///", "attachment"},
        {"", "attachment"},
        {"  ", "attachment"},
        {"..", "attachment"},
        {"a/../b.txt", "a_.._b.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatAttachmentHelper::sanitizeFileName(c.name), c.expected) << qPrintable(c.name);
}
