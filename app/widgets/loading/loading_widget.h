#pragma once
// A spinner in the accent colour above a bold, centred message. The spinner's
// box is 10 % of the window height square, the gap below it 2 %.

#include <QWidget>

class OrvaneSpinner;
class QLabel;

class LoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoadingWidget(const QString& message, QWidget* parent = nullptr);

    QString message() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToWindow();

    OrvaneSpinner* m_spinner;
    QWidget* m_gap;
    QLabel* m_label;
};
