#pragma once
// Wraps the navigator, and so every screen, and tells the screens which part of
// the window to keep clear: the window's padding with the left side raised to
// the window buttons' reserve. A screen asks OrvaneDesktopChrome::paddingOf()
// for the padding around it.

#include <QMargins>
#include <QWidget>

class OrvaneDesktopChrome : public QWidget {
    Q_OBJECT
public:
    // `windowPadding` and `windowViewPadding`: what the window itself keeps
    // clear (none on a window with a system title bar).
    explicit OrvaneDesktopChrome(QWidget* child, QMargins windowPadding = {}, QMargins windowViewPadding = {},
                                 QWidget* parent = nullptr);

    QMargins padding() const { return m_padding; }
    QMargins viewPadding() const { return m_viewPadding; }

    // The padding a screen sees: the nearest chrome's, none outside any chrome.
    static QMargins paddingOf(const QWidget* context);
    static QMargins viewPaddingOf(const QWidget* context);

private:
    static const OrvaneDesktopChrome* of(const QWidget* context);

    QMargins m_padding;
    QMargins m_viewPadding;
};
