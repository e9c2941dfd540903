#pragma once
// The titles of chats as the tab strip and new chats show them.

#include <QRegularExpression>
#include <QString>

namespace AiChatDisplayTitles {

inline constexpr int tabTitleMaxLength = 36;

// "Conversation 1" for 1 and below, else "Conversation N".
inline QString defaultChatTitleForIndex(int index)
{
    return QStringLiteral("Conversation ") + QString::number(index <= 1 ? 1 : index);
}

// One line without Markdown marks, at most 36 characters and an ellipsis.
inline QString displayTabTitle(const QString& title)
{
    QString text = title.trimmed().isEmpty() ? QStringLiteral("Conversation") : title;
    static const QRegularExpression answerMark(QStringLiteral("^\\s*\\[Answer\\]\\s*"));
    static const QRegularExpression headingMarks(QStringLiteral("^\\s*#+\\s*"));
    static const QRegularExpression inlineMarks(QStringLiteral("[*`_~]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text.remove(answerMark);
    text.remove(headingMarks);
    text.remove(inlineMarks);
    text = text.replace(spaces, QStringLiteral(" ")).trimmed();
    if (text.isEmpty())
        return QStringLiteral("New conversation");
    if (text.size() <= tabTitleMaxLength)
        return text;
    return text.left(tabTitleMaxLength).trimmed() + QChar(0x2026);
}

} // namespace AiChatDisplayTitles
