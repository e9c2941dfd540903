#pragma once
// The agent's todo list as the todo status block of the message text; a later
// todo call replaces the whole block.

#include <QStringList>
#include <QVariant>

#include <optional>

class AiCursorTodoStatusHelper {
public:
    // None when no item has a text.
    static std::optional<QString> statusFenceFromToolArgs(const QVariant& args);
    // "done: …", "active: …", "skipped: …" or "pending: …", in list order.
    static QStringList statusLinesFromToolArgs(const QVariant& args);
    static QString upsertSynthesizedFence(const QString& text, const QString& block);
};
