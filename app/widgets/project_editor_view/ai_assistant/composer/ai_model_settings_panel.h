#pragma once
// The model settings panel (380 px): the model's label and cost badge, then
// one card per setting the selected model offers (fast variant, thinking,
// context window, reasoning effort). A setting whose handler is not given is
// not shown. The panel is given new values after every change of the
// assistant; the reasoning-effort card then slides open or closed in 180 ms.

#include "services/ai/models/ai_model_catalog.h"

#include <QString>
#include <QWidget>

#include <functional>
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

struct AiModelSettingsHandlers {
    std::function<void(const QString&)> onContextTier;
    std::function<void(bool)> onFast;
    std::function<void(bool)> onThinking;
    std::function<void(AiModelEffort)> onEffort;
    std::function<void()> onClose;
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

    AiModelSettingsPanel(const AiModelSettingsValues& values, AiModelSettingsHandlers handlers,
                         QWidget* parent = nullptr);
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
    AiModelSettingsHandlers m_handlers;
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
