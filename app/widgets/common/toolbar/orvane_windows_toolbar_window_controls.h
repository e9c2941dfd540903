#pragma once
// The window buttons of a toolbar row (minimise, maximise or restore, close),
// placed at its right end. They show only on a window that draws no title bar
// of its own; under a system title bar the strip is empty and takes no room.
// Close asks the window to close, so the close gate still decides.
// `trailingGap` is the room kept free after the buttons.

#include <QPointer>
#include <QWidget>

class QToolButton;
class WindowManager;

class OrvaneWindowsToolbarWindowControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 40;
    static constexpr int buttonHeight = 32;

    explicit OrvaneWindowsToolbarWindowControls(double trailingGap = 0, QWidget* parent = nullptr,
                                                WindowManager* manager = nullptr);

    // Whether `window` leaves its window buttons to the application.
    static bool drawsOwnButtons(const QWidget* window);
    bool showsButtons() const;
    // The buttons, made when a window first shows them; none until then.
    QToolButton* minimizeButton() const { return m_minimize; }
    QToolButton* maximizeButton() const { return m_maximize; }
    QToolButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void buildButtons();
    WindowManager* manager() const;

    double m_trailingGap;
    WindowManager* m_manager;
    QPointer<QWidget> m_watched;
    QToolButton* m_minimize = nullptr;
    QToolButton* m_maximize = nullptr;
    QToolButton* m_close = nullptr;
};
