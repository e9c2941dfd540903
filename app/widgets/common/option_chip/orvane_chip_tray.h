#pragma once
// The rounded frame around a row of chips: `surface` fill, the 2-px control
// outline in `hairline`, 8-px corners, and the given padding inside the outline.

#include <QMarginsF>
#include <QWidget>

class OrvaneChipTray : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8.0;

    explicit OrvaneChipTray(QWidget* child, const QMarginsF& padding = QMarginsF(8, 8, 8, 8), QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
};
