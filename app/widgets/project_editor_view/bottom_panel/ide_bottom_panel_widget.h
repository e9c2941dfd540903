#pragma once
// The bottom panel under the editor. Stand-in until the bottom panel lands: a
// bar with the first tab's name and an expand toggle; when expanded, the
// build log (preview) or a note about problems fills the height the IDE
// settings keep.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class IdeBottomPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;

    IdeBottomPanelWidget(bool initiallyExpanded, bool showBuildLog, const QString& buildLog,
                         std::function<void(bool expanded)> onExpandedChanged, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setBodyHeight(int height);

private:
    void refresh();

    bool m_expanded;
    int m_bodyHeight = 200;
    std::function<void(bool)> m_onExpandedChanged;
    QToolButton* m_toggle;
    QLabel* m_body;
};
