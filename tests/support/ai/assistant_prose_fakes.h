#pragma once
// Fakes for the assistant's prose and plan card: a link opener that records
// what it was asked to open, and an assistant that keeps one plan for one
// message and records what the card asked of it.

#include "services/ai/tools/ai_plan_canvas_helper.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_link_opener.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"

#include <QList>
#include <QStringList>

class FakeLinkOpener final : public AiMarkdownLinkOpener {
public:
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened.append(url); }
};

class FakePlanHost final : public AiPlanCanvasHost {
public:
    QString planMessageId = QStringLiteral("m1");
    QString plan;
    bool busy = false;
    std::optional<QString> buildAnswer;
    QList<std::pair<QString, bool>> builds;
    QList<int> toggles;
    QStringList updates;

    bool canBuildPlanForMessage(const QString& messageId) const override { return messageId == planMessageId; }
    std::optional<QString> planBodyForMessage(const QString& messageId) const override
    {
        return messageId == planMessageId ? std::optional<QString>(plan) : std::nullopt;
    }
    void updatePlanBodyForMessage(const QString&, const QString& text) override
    {
        updates.append(text);
        if (!text.trimmed().isEmpty())
            setPlan(text.trimmed());
    }
    void togglePlanChecklistItem(const QString&, int lineIndex) override
    {
        toggles.append(lineIndex);
        setPlan(AiPlanCanvasHelper::toggleChecklistAt(plan, lineIndex));
    }
    bool isSelectedChatTurnBusy() const override { return busy; }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString messageId, bool parallel) override
    {
        builds.append({messageId, parallel});
        co_return buildAnswer;
    }

    void setPlan(const QString& text)
    {
        plan = text;
        Q_EMIT changed();
    }
    void setBusy(bool value)
    {
        busy = value;
        Q_EMIT changed();
    }
};
