#pragma once
// The model settings panel (380 px): the model's label and cost badge, then
// one card per setting the selected model offers (fast variant, thinking,
// context window, reasoning effort). A setting its actions do not support is
// not shown. The panel is given new values after every change of the
// assistant; the reasoning-effort card then slides open or closed in 180 ms.

#include "services/ai/models/ai_model_catalog.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPropertyAnimation;
class QVBoxLayout;

struct AiModelSettingsValues {
    QString modelLabel;
    QString costBadge;
    AiModelSettingsCapabilities capabilities;
    int contextTokenBudget = 0;
    std::optional<QString> selectedTierId;
    bool thinkingEnabled = false;
    AiModelEffort effort = AiModelEffort::medium;
    bool fastMode = false;
};

// What the panel asks of its owner: the settings it can change and closing.
// A section shows only when the model offers it and `supports` says yes.
class AiModelSettingsActions {
public:
    enum class Section { contextTier, fast, thinking, effort };

    virtual ~AiModelSettingsActions() = default;
    virtual bool supports(Section section) const = 0;
    virtual void setContextTier(const QString& tierId) = 0;
    virtual void setFast(bool on) = 0;
    virtual void setThinking(bool on) = 0;
    virtual void setEffort(AiModelEffort effort) = 0;
    virtual void close() = 0;

protected:
    AiModelSettingsActions() = default;
    AiModelSettingsActions(const AiModelSettingsActions&) = default;
    AiModelSettingsActions& operator=(const AiModelSettingsActions&) = default;
};

namespace AiModelSettingsTexts {
QString effortChipLabel(AiModelEffort effort);
// "Medium" and "Extra High"; none for the others.
std::optional<QString> effortChipTooltip(AiModelEffort effort);
QString effortSubtitle(AiModelEffort effort);
// The chip a tier picker selects: the tier of that id or of that token
// count, else the first tier; none without tiers.
std::optional<QString> selectedTierChip(const QList<AiContextBudgetTier>& tiers,
                                        const std::optional<QString>& selectedTierId, int budget);
} // namespace AiModelSettingsTexts

class AiModelSettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 380;
    static constexpr int effortAnimationMs = 180;
    static inline const QString title = QStringLiteral("Model settings");
    static inline const QString alwaysOnText = QStringLiteral("Extended reasoning is always on for this model.");

    AiModelSettingsPanel(const AiModelSettingsValues& values, std::unique_ptr<AiModelSettingsActions> actions,
                         QWidget* parent = nullptr);
    ~AiModelSettingsPanel() override;
    void setValues(const AiModelSettingsValues& values);

    bool showEffort() const;
    // The titles of the cards shown, top to bottom (the banner as its text).
    QStringList sectionTitles() const;
    QWidget* effortHolder() const { return m_effortHolder; }
    QPropertyAnimation* effortAnimation() const { return m_effortAnimation; }
    QWidget* closeButton() const { return m_close; }

private:
    void rebuild();
    void animateEffort(bool show);

    AiModelSettingsValues m_values;
    std::unique_ptr<AiModelSettingsActions> m_actions;
    QWidget* m_summary = nullptr;
    QWidget* m_close = nullptr;
    QVBoxLayout* m_sections;
    QWidget* m_sectionsHost;
    QWidget* m_effortHolder;
    QVBoxLayout* m_effortColumn;
    QPropertyAnimation* m_effortAnimation;
    QStringList m_titles;
    bool m_effortShown = false;
    bool m_built = false;
};
