#pragma once
// The strip of tabs under the editor with a collapsible body: "ERRORS" and
// "ANALYZER" list the project's issues, "TERMINAL" hosts the terminal and
// "BUILD LOG" (only in preview mode) shows the preview's log. The bar holds
// the language status chip and the expand toggle; the body takes the height
// the owner gives (the IDE settings' height, clamped to the window).
//
// The panel keeps its active tab to itself and tells the owner every change
// of its expansion, and once after its first frame.

#include "model/ide/code_issue.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class ControllerEditorLanguage;
class ControllerIdeSession;
class ControllerIdeTerminal;
class ControllerProject;
class EditorLanguageStatusChip;
class PreviewLogsPanel;
class ProblemsPanelWidget;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

enum class IdeBottomPanelTab { errors, analyzer, terminal, logs };

class IdeBottomPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;
    static constexpr double frameRadius = 12.0;
    static constexpr double frameBorder = 2.0;

    struct Config {
        QList<CodeIssue> issues;
        bool showBuildLog = false;
        QString buildLog;
        // The address a running preview is served at, shown above the log.
        std::optional<QString> previewUrl;
    };
    struct TabView {
        IdeBottomPanelTab tab;
        QString label;
        int count = 0; // 0 shows no badge
        std::optional<QColor> badgeColour; // none: the neutral grey
    };
    // The tabs of the strip, in order, with their badges.
    static QList<TabView> tabsFor(const QList<CodeIssue>& issues, bool showBuildLog);

    // Tells `expandedChanged` after its first frame, and at every change.
    IdeBottomPanelWidget(Config config, bool initiallyExpanded, IdeBottomPanelTab initialTab,
                         ControllerIdeSession& session, ControllerEditorLanguage& language,
                         const ControllerProject& projects, ControllerIdeTerminal& terminal,
                         QWidget* parent = nullptr);

    // A new configuration from the owner: leaving preview mode while the
    // build log is active falls back to "ERRORS"; entering it selects the
    // build log and expands.
    void setConfig(Config config);
    const Config& config() const { return m_config; }
    // The preview build asks for its log: selects it and expands, in preview mode only.
    void revealBuildLog();

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    IdeBottomPanelTab activeTab() const { return m_activeTab; }
    // The tab becomes active and the panel expands.
    void selectTab(IdeBottomPanelTab tab);
    bool isTabDrawnActive(IdeBottomPanelTab tab) const { return m_expanded && m_activeTab == tab; }
    void setBodyHeight(int height);
    int bodyHeight() const { return m_bodyHeight; }

    ProblemsPanelWidget* errorsPanel() const { return m_errors; }
    ProblemsPanelWidget* analyzerPanel() const { return m_analyzer; }
    PreviewLogsPanel* logsPanel() const { return m_logs; }
    EditorLanguageStatusChip* statusChip() const { return m_chip; }
    QToolButton* toggleButton() const { return m_toggle; }
    // The tab button of `tab`; null when the strip does not show it.
    QWidget* tabButton(IdeBottomPanelTab tab) const;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildTabs();
    void refresh();

    Config m_config;
    bool m_expanded;
    IdeBottomPanelTab m_activeTab;
    int m_bodyHeight = 200;
    QWidget* m_tabStrip;
    QHBoxLayout* m_tabRow;
    EditorLanguageStatusChip* m_chip;
    QToolButton* m_toggle;
    QStackedWidget* m_body;
    ProblemsPanelWidget* m_errors;
    ProblemsPanelWidget* m_analyzer;
    QWidget* m_terminal;
    PreviewLogsPanel* m_logs;
};
