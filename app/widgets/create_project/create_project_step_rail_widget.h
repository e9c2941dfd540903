#pragma once
// The step rail of the full-window wizards: numbered steps joined by
// connectors. Steps before the current one show as complete, the current one as
// active, later ones as upcoming; the connector in front of a step shows as
// reached when that step is at or before the current one. From 520 px of width
// every step shows with its label in one centred row; narrower, numbered dots
// in a row with the current step's label under them.

#include <QStringList>
#include <QWidget>

class CreateProjectStepRailWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideLayoutMinWidth = 520;

    explicit CreateProjectStepRailWidget(QWidget* parent = nullptr);

    void setSteps(const QStringList& labels, int currentIndex);
    const QStringList& labels() const { return m_labels; }
    // Held within the list.
    int currentIndex() const;
    bool isWide() const { return width() >= wideLayoutMinWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_labels;
    int m_current = 0;
};
