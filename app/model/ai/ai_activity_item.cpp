#include "model/ai/ai_activity_item.h"

#include "kernels/js/js_text.h"

AiActivityItem AiActivityItem::fromExplore(AiExploreActivity explore)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::explore;
    item.m_explore = std::make_shared<const AiExploreActivity>(std::move(explore));
    return item;
}

AiActivityItem AiActivityItem::fromFileDiff(std::shared_ptr<const AiFileDiffActivity> fileDiff)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::fileDiff;
    item.m_fileDiff = std::move(fileDiff);
    return item;
}

AiActivityItem AiActivityItem::fromCommand(AiCommandActivity command)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::command;
    item.m_command = std::make_shared<const AiCommandActivity>(std::move(command));
    return item;
}

AiActivityItem AiActivityItem::fromStatus(AiStatusActivity status)
{
    AiActivityItem item;
    item.m_kind = AiActivityKind::status;
    item.m_status = std::make_shared<const AiStatusActivity>(std::move(status));
    return item;
}

QString AiActivityItem::sealId() const
{
    switch (m_kind) {
    case AiActivityKind::explore: {
        const QString target = m_explore->target ? jsTrim(*m_explore->target) : QString();
        return QStringLiteral("explore:") + (target.isEmpty() ? m_explore->label : target);
    }
    case AiActivityKind::fileDiff: {
        const AiFileDiffActivity& d = *m_fileDiff;
        QString digits;
        digits += (d.additions > 0 || d.deletions > 0) ? u'1' : u'0';
        digits += d.previewLines.isEmpty() ? u'0' : u'1';
        digits += (d.newContent && !jsIsBlank(*d.newContent)) ? u'1' : u'0';
        return QStringLiteral("file:") + d.path + u':' + digits;
    }
    case AiActivityKind::command: {
        const QString id = jsTrim(m_command->blockId);
        return QStringLiteral("cmd:") + (id.isEmpty() ? m_command->title : id);
    }
    case AiActivityKind::status:
        return QStringLiteral("status:") + m_status->label;
    case AiActivityKind::codeReference:
        break;
    }
    return QStringLiteral("codeReference:");
}

bool AiActivityItem::operator==(const AiActivityItem& other) const
{
    if (m_kind != other.m_kind)
        return false;
    const auto same = [](const auto& a, const auto& b) { return a == b || (a && b && *a == *b); };
    return same(m_explore, other.m_explore) && same(m_fileDiff, other.m_fileDiff)
           && same(m_command, other.m_command) && same(m_status, other.m_status);
}
