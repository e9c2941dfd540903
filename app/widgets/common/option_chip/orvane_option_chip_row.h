#pragma once
// Chips side by side with a fixed gap between neighbours (none after the last).
// Shrink-wrapped, the row is as narrow as its chips; with `expand` it fills its
// width and every child gets an equal share, centred in it. With `inTray` the
// row sits in an OrvaneChipTray with 8 px of padding.

#include <QList>
#include <QWidget>

class OrvaneOptionChipRow : public QWidget {
    Q_OBJECT
public:
    OrvaneOptionChipRow(const QList<QWidget*>& items, int spacing, bool inTray = false, bool expand = false,
                        QWidget* parent = nullptr);

    const QList<QWidget*>& items() const { return m_items; }
    int spacing() const { return m_spacing; }
    bool inTray() const { return m_inTray; }
    bool expand() const { return m_expand; }

private:
    QList<QWidget*> m_items;
    int m_spacing;
    bool m_inTray;
    bool m_expand;
};
