#pragma once
// Stand-in for the composer's "/" and "@" menu until it lands: the rows the
// bar gives it, one line each (label, then the subtitle muted), the selected
// row highlighted; a click on a row picks it. It reports no list of its own,
// so the bar's keys work on the bar's quick list; no sections, no other
// projects, no pinning.

#include "services/ai/context/ai_composer_context_chip.h"

#include <QList>
#include <QWidget>

class AiComposerSlashMenuWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int maxVisibleRows = 8;

    explicit AiComposerSlashMenuWidget(QWidget* parent = nullptr);

    void setMenu(const QList<AiComposerSlashItem>& items, int selectedIndex);
    const QList<AiComposerSlashItem>& items() const { return m_items; }
    int selectedIndex() const { return m_selectedIndex; }
    // Where row `index` lies (for a click).
    QRect rowRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void itemChosen(const AiComposerSlashItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int firstShownRow() const;

    QList<AiComposerSlashItem> m_items;
    int m_selectedIndex = 0;
};
