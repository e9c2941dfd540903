#pragma once
// What the composer toolbar (mode, guidance and model pickers) and its
// popups read of the assistant and ask of it. The toolbar keeps no chat
// state: it reads these values again after every change and changes them
// only through the operations below.

#include "model/ai/ai_agent_mode.h"
#include "model/ai/ai_model_effort.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/models/ai_model_pricing.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <optional>

// The model selection as the menus and the settings panel show it.
struct AiComposerModelState {
    bool usesFullCatalog = false;
    AiMemberModelTier memberTier = AiMemberModelTier::pro;
    bool thinkingEnabled = false;
    AiModelEffort effort = AiModelEffort::medium;
    bool autoModel = true;
    bool maxMode = false;
    bool fastMode = false;
    QString selectedModelId;
    AiModelSettingsCapabilities capabilities;
    QString costBadge;
    int contextTokenBudget = 0;
    std::optional<QString> selectedContextTierId;

    bool operator==(const AiComposerModelState&) const = default;
};

class QWidget;

class AiComposerToolbarSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AiAgentMode agentMode() const = 0;
    virtual QString modelDisplayLabel() const = 0;
    virtual QString skillDisplayLabel() const = 0;
    // True while a project is open.
    virtual bool canOpenSkillMenu() const = 0;
    virtual AiBillingSettings billingSettings() const = 0;
    virtual AiComposerModelState modelState() const = 0;

    virtual void setAgentMode(AiAgentMode mode) = 0;
    virtual void setAutoModel(bool on) = 0;
    virtual void setMaxMode(bool on) = 0;
    virtual void setSelectedModelId(const QString& modelId) = 0;
    virtual void setMemberModelTier(AiMemberModelTier tier) = 0;
    virtual void setContextBudgetTier(const QString& tierId) = 0;
    virtual void setFastMode(bool on) = 0;
    virtual void setThinkingEnabled(bool on) = 0;
    virtual void setModelEffort(AiModelEffort effort) = 0;

    // The project folder on disk (empty without one) and the counter that rises
    // whenever files in it change on disk.
    virtual QString projectRootPath() const = 0;
    virtual int diskRevision() const = 0;
    // Finds the project's custom skills again and recomputes the skills in force.
    virtual void refreshCustomSkills() = 0;

    // Opens the guidance panel anchored to `anchor`; completes when it closes.
    virtual QCoro::Task<void> openSkillSettings(QWidget* anchor) = 0;

Q_SIGNALS:
    // Any of the values above may have changed.
    void changed();
    // The project folder's path or its disk revision changed.
    void projectFolderChanged();
};
