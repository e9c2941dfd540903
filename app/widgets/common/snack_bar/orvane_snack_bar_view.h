#pragma once
// How a snack bar looks: the theme's snack-bar surface (`panel`, 8-px corners,
// a 1-px `hairline` line) with its text in `text`.

#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QWidget>

class QLabel;

class OrvaneSnackBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 14;

    explicit OrvaneSnackBarView(const OrvaneSnackBar& snackBar, QWidget* parent = nullptr);

    QString text() const;
    const OrvaneSnackBar& snackBar() const { return m_snackBar; }
    // The frame in a window of `window` size.
    QRect frameIn(const QSize& window) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvaneSnackBar m_snackBar;
    QLabel* m_label;
};
