/*
 * Builds work log rows, names them and compares them. Each factory sets the kind together with a
 * payload of the matching type; the typed accessors rely on that pair, because the payload is
 * stored without its type.
 */
#include "model/ai/ai_activity_item.h"

#include "kernels/js/js_text.h"

AiActivityItem AiActivityItem::fromExplore(AiExploreActivity explore)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::explore;
    item.m_payload = std::make_shared<const AiExploreActivity>(std::move(explore));
    return item;
}

// The payload must not be null: sealId() dereferences it without a check. The same holds for the
// other factories that take a shared pointer.
AiActivityItem AiActivityItem::fromExploreShared(std::shared_ptr<const AiExploreActivity> explore)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::explore;
    item.m_payload = std::move(explore);
    return item;
}

AiActivityItem AiActivityItem::fromFileDiff(std::shared_ptr<const AiFileDiffActivity> fileDiff)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::fileDiff;
    item.m_payload = std::move(fileDiff);
    return item;
}

AiActivityItem AiActivityItem::fromCommand(AiCommandActivity command)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::command;
    item.m_payload = std::make_shared<const AiCommandActivity>(std::move(command));
    return item;
}

AiActivityItem AiActivityItem::fromCommandShared(std::shared_ptr<const AiCommandActivity> command)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::command;
    item.m_payload = std::move(command);
    return item;
}

AiActivityItem AiActivityItem::fromStatus(AiStatusActivity status)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::status;
    item.m_payload = std::make_shared<const AiStatusActivity>(std::move(status));
    return item;
}

// Built from a few fields only, so output lines or a running state can change while the name stays
// the same.
QString AiActivityItem::sealId() const
{
    switch (m_kind) {
    case AiActivityKind::explore: {
        // A blank target counts as missing, and the label takes its place.
        const QString target = explore()->target ? jsTrim(*explore()->target) : QString();
        return QStringLiteral("explore:") + (target.isEmpty() ? explore()->label : target);
    }
    case AiActivityKind::fileDiff: {
        const AiFileDiffActivity& d = *fileDiff();
        // The digits tell whether the card has changed lines, preview lines and non-blank new
        // content. Three additions, no preview and some content for "a.cpp" give "file:a.cpp:101",
        // so the name changes once a preview arrives.
        QString digits;
        digits += (d.additions > 0 || d.deletions > 0) ? u'1' : u'0';
        digits += d.previewLines.isEmpty() ? u'0' : u'1';
        digits += (d.newContent && !jsIsBlank(*d.newContent)) ? u'1' : u'0';
        return QStringLiteral("file:") + d.path + u':' + digits;
    }
    case AiActivityKind::command: {
        const QString id = jsTrim(command()->blockId);
        return QStringLiteral("cmd:") + (id.isEmpty() ? command()->title : id);
    }
    case AiActivityKind::status:
        return QStringLiteral("status:") + status()->label;
    case AiActivityKind::codeReference:
        break;
    }
    return QStringLiteral("codeReference:");
}

bool AiActivityItem::operator==(const AiActivityItem& other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Identical pointers are equal at once, which spares a shared file-diff card the comparison of
    // its full texts. Different objects are compared by value.
    const auto same = [](const auto* a, const auto* b) { return a == b || (a && b && *a == *b); };
    switch (m_kind) {
    case AiActivityKind::explore:
        return same(explore(), other.explore());
    case AiActivityKind::fileDiff:
        return same(fileDiff(), other.fileDiff());
    case AiActivityKind::command:
        return same(command(), other.command());
    case AiActivityKind::status:
        return same(status(), other.status());
    case AiActivityKind::codeReference:
        break;
    }
    // Reached for codeReference only, where default-built rows both hold null and so are equal.
    return m_payload == other.m_payload;
}
