/*
 * Declares the two adapters that let the chip row work against abstract sources while the data
 * stays in the controllers. Each one forwards its controller's change signals as its own and
 * answers every read by asking the controller again.
 */
#pragma once
// The usage chip row's sources as the application has them: the selected
// chat's usage of ControllerAiAssistant (its usage chip surface) and the
// codebase index of ControllerCursorWorkspace.

#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_source.h"

class ControllerAiAssistant;
class ControllerCursorWorkspace;

class AiContextUsageSourceAdapter final : public AiContextUsageSource {
    Q_OBJECT
public:
    explicit AiContextUsageSourceAdapter(ControllerAiAssistant& assistant, QObject* parent = nullptr);

    AiContextUsageChip usageChip() const override;
    std::optional<AiContextUsageReport> usageReport() const override;
    QSet<QString> hiddenSegmentIds() const override;
    void ensureUsageChipFresh() override;
    AiContextUsageReport usagePanelFallbackReport() override;
    int excludedMessageCount() const override;
    QCoro::Task<void> clearContextExclusions() override;

private:
    // Borrowed, not owned: the controller has to outlive this adapter, as every override goes
    // through the reference.
    ControllerAiAssistant& m_assistant;
};

class AiCodebaseIndexSourceAdapter final : public AiCodebaseIndexSource {
    Q_OBJECT
public:
    AiCodebaseIndexSourceAdapter(ControllerCursorWorkspace& index, ControllerAiAssistant& assistant,
                                 QObject* parent = nullptr);

    AiCodebaseIndexState indexState() const override;
    void sync() override;
    void deleteIndex() override;
    void setAutoIndexEnabled(bool on) override;
    void setRespectIgnoreFiles(bool on) override;

private:
    // Both controllers are borrowed as well; the second one is asked only for the selected
    // project's name.
    ControllerCursorWorkspace& m_index;
    ControllerAiAssistant& m_assistant;
};
