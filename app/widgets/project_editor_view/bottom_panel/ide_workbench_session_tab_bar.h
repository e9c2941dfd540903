#pragma once
// A strip of session tabs, 28 pixels high with a bottom border: the tabs
// scroll horizontally when they do not fit, a trailing button follows them.
// Each tab shows a badge glyph, a spinner while its session runs, its title
// and a close "×".

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

struct IdeWorkbenchSessionTab {
    QString title;
    QString glyph;
    bool isActive = false;
    bool isRunning = false;
    std::function<void()> onSelect;
    std::function<void()> onClose;
};

class IdeWorkbenchSessionTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;

    // `trailing` is reparented into the bar.
    IdeWorkbenchSessionTabBar(QWidget* trailing, QWidget* parent = nullptr);
    void setTabs(const QList<IdeWorkbenchSessionTab>& tabs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_row;
    QHBoxLayout* m_tabs;
};
