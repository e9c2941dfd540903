#pragma once
// The composer toolbar: one row of three pickers above the composer field.
// From left to right the agent mode selector (at its natural width), the
// guidance selector (2 shares of the rest) and the model selector (3 shares),
// 6 px apart. Each picker opens an anchored popup that follows the assistant
// while it is open. While shown, the toolbar finds the project's custom skills
// again whenever the project folder changes to another one or files in it
// change on disk.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AiComposerMenuRow;
class AiModelLabelSegment;
class AiComposerPill;
class AiComposerToggleRow;
class AiModeIconBadge;
class AiModelSettingsPanel;
class OrvaneModalRoute;
class OrvaneSearchTextField;
class QVBoxLayout;

// A popup's content that is built again (after the current event) whenever the
// source changes, so that it redraws in place while open.
class AiComposerLivePanel : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QVBoxLayout* column, QWidget* owner)>;
    AiComposerLivePanel(AiComposerToolbarSource& source, Builder builder, QWidget* parent = nullptr);
    // Builds again now.
    void rebuild();

private:
    Builder m_builder;
    QVBoxLayout* m_outer;
    QWidget* m_content = nullptr;
};

class AiComposerModeSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int menuWidth = 260;
    static constexpr int menuMaxHeight = 400;
    static inline const QString autoSubtitle = QStringLiteral("Orvane picks the best mode for each message.");
    static inline const QString autoCaption = QStringLiteral("Turn off Auto to choose a mode manually.");
    static inline const QString manualCaption = QStringLiteral("Manual modes");

    explicit AiComposerModeSelector(AiComposerToolbarSource& source, QWidget* parent = nullptr);
    AiComposerPill* pill() const { return m_pill; }
    void refresh();
    QCoro::Task<void> openMenu();
    // The menu's content for a route (also for tests and screenshots).
    static QWidget* buildMenu(AiComposerToolbarSource& source, OrvaneModalRoute* route);

private:
    AiComposerToolbarSource& m_source;
    AiComposerPill* m_pill;
    AiModeIconBadge* m_badge;
};

// The model selector's button: an optional settings segment and the label segment.
class AiModelSplitButton : public QWidget {
    Q_OBJECT
public:
    static inline const QString settingsTooltip = QStringLiteral("Model settings");
    AiModelSplitButton(QWidget* parent = nullptr);
    void setValues(const QString& label, const QString& costBadge, bool showSettings);
    QWidget* settingsSegment() const { return m_settings; }
    QWidget* labelSegment() const;
    bool showsSettings() const;
    std::function<void()> onSettings;
    std::function<void()> onMenu;

private:
    QWidget* m_settings;
    QWidget* m_divider;
    AiModelLabelSegment* m_labelSegment;
};

class AiComposerModelSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int menuWidth = 320;
    static constexpr int menuMaxHeight = 480;
    static constexpr int settingsWidth = 380;
    static constexpr int settingsMaxHeight = 480;
    static inline const QString autoSubtitle =
        QStringLiteral("Balanced quality and speed, recommended for most tasks.");
    static inline const QString maxSubtitle = QStringLiteral("Boost reasoning on the current model.");
    static inline const QString autoCaption = QStringLiteral("Turn off Auto to choose a model manually.");
    static inline const QString searchHint = QStringLiteral("Search models");

    explicit AiComposerModelSelector(AiComposerToolbarSource& source, QWidget* parent = nullptr);
    AiModelSplitButton* button() const { return m_button; }
    void refresh();
    QCoro::Task<void> openMenu();
    QCoro::Task<void> openSettings();
    // The menus' content for a route (also for tests and screenshots): the
    // catalog menu for users of the full catalog, else the member picker.
    QWidget* buildMenu(OrvaneModalRoute* route);
    static AiModelSettingsPanel* buildSettings(AiComposerToolbarSource& source, OrvaneModalRoute* route);
    // The catalog's badge of a model ("Recommended", "MAX", "Powerful"), empty for none.
    static QString modelBadge(const QString& modelId);

private:
    AiComposerToolbarSource& m_source;
    AiModelSplitButton* m_button;
    QList<AiModelOption> m_seeMore;
};

class AiComposerToolbarWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString guidanceLabel = QStringLiteral("Guidance");
    static constexpr int skillMenuWidth = 320;
    static constexpr int skillMenuMaxHeight = 520;

    explicit AiComposerToolbarWidget(AiComposerToolbarSource& source, QWidget* parent = nullptr);
    AiComposerModeSelector* modeSelector() const { return m_mode; }
    AiComposerPill* skillPill() const { return m_skill; }
    AiComposerModelSelector* modelSelector() const { return m_model; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onProjectFolderChanged();

    AiComposerToolbarSource& m_source;
    AiComposerModeSelector* m_mode;
    AiComposerPill* m_skill;
    AiComposerModelSelector* m_model;
    QString m_lastRoot;
    int m_lastRevision = 0;
};
