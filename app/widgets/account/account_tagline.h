#pragma once
// Lines of plain text one under another, each in a box `lineHeightPercent` of
// its line's height tall with the text at the box's top, left-aligned, in the
// palette's window-text colour: the sign-in screen's tagline, laid out as a
// text document lays out a block of that line height, without building one.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

class AccountTagline : public QWidget {
    Q_OBJECT
public:
    AccountTagline(QStringList lines, int lineHeightPercent, QWidget* parent = nullptr);
    ~AccountTagline() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines laid out in the current font, each at its box's top; laid
    // out again when the font changes.
    const std::vector<std::unique_ptr<QTextLayout>>& laidOut() const;

    QStringList m_lines;
    int m_lineHeightPercent;
    mutable std::vector<std::unique_ptr<QTextLayout>> m_laidOut;
    mutable qreal m_height = 0;
};
