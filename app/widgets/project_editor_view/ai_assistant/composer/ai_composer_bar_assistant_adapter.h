#pragma once
// The composer bar's neighbour as the assistant controller has it: the
// composer's values and live text, chips and attachments of
// ControllerAiAssistant, the send block reason of the codebase index, and
// the quick list of the "/" and "@" menu from the composer catalog.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source_app.h"

class ControllerAiAssistant;
class ControllerCursorWorkspace;
class EditorControllers;

class AiComposerBarAssistantAdapter final : public AiComposerBarAssistant {
public:
    // Without a workspace no send is blocked; the "/" and "@" menu reads the
    // project, session, account and sync of `controllers`.
    AiComposerBarAssistantAdapter(ControllerAiAssistant& assistant, ControllerCursorWorkspace* workspace,
                                  std::shared_ptr<EditorControllers> controllers);

    AiComposerBarInputs inputs() const override;
    QString promptText() const override;
    void setPromptText(const QString& text) override;
    bool isChatSwitchInProgress() const override;
    QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger& trigger) const override;
    AiComposerSlashMenuSource* slashMenuSource() override { return &m_menuSource; }
    void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset) override;
    void removePendingAttachment(const QString& attachmentId) override;
    void removeComposerContextChip(const QString& chipKey) override;
    void stopStreaming() override;
    void watch(QObject* receiver, std::function<void()> onChange) override;

private:
    ControllerAiAssistant& m_assistant;
    ControllerCursorWorkspace* m_workspace;
    mutable AiComposerSlashMenuSourceApp m_menuSource;
};
