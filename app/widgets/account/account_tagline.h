#pragma once
// Lines of plain text one under another, each in a box `lineHeightPercent` of
// its line's height tall with the text at the box's top, left-aligned, in the
// palette's window-text colour: the sign-in screen's tagline, laid out as a
// text document lays out a block of that line height, without building one.

#include <QStringList>
#include <QWidget>

class AccountTagline : public QWidget {
    Q_OBJECT
public:
    AccountTagline(QStringList lines, int lineHeightPercent, QWidget* parent = nullptr);

    const QStringList& lines() const { return m_lines; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList m_lines;
    int m_lineHeightPercent;
};
