#pragma once
// The application's snack-bar messenger, one per main window: every snack bar
// of the application goes through it. Requests are normalised
// (OrvaneSnackBars::normalize) and shown one at a time, in order of request,
// at the bottom of the window under any open dialog: `panel` with `text`
// content, 8-px corners and a 1-px `hairline` line. A floating snack bar keeps
// its margin from the window's edges (15, 5, 15, 10 unless given); a fixed one
// spans the window's bottom edge. Each shows 5 seconds on the application
// clock, or until hidden or cleared.

#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <deque>
#include <memory>

class AppTimer;
class OrvaneSnackBarView;
class QWidget;

enum class SnackBarClosedReason { Timeout, Hide, Remove };

// What showSnackBar returns: the shown (or queued) snack bar and its end.
class SnackBarController : public QObject {
    Q_OBJECT
public:
    const OrvaneSnackBar& snackBar() const { return m_snackBar; }
    bool isShowing() const { return m_showing; }
    bool isClosed() const { return m_closed; }
    // Ends it (shown or still queued) as hidden.
    void close();
    OrvaneSnackBarView* view() const;

Q_SIGNALS:
    void closed(SnackBarClosedReason reason);

private:
    friend class OrvaneScaffoldMessenger;
    SnackBarController(class OrvaneScaffoldMessenger* messenger, OrvaneSnackBar snackBar);

    QPointer<OrvaneScaffoldMessenger> m_messenger;
    OrvaneSnackBar m_snackBar;
    QPointer<OrvaneSnackBarView> m_view;
    bool m_showing = false;
    bool m_closed = false;
};

class OrvaneScaffoldMessenger : public QObject {
    Q_OBJECT
public:
    static inline const QMarginsF defaultFloatingMargin{15, 5, 15, 10};

    // The messenger of `window` (created on the first call).
    static OrvaneScaffoldMessenger* install(QWidget* window);
    // The messenger of `widget`'s window, if one was installed.
    static OrvaneScaffoldMessenger* of(const QWidget* widget);
    // The messenger of `widget`'s window, else of the first visible top-level
    // window (a notice may outlive the screen that asked for it).
    static OrvaneScaffoldMessenger* ofOrAnyWindow(const QWidget* widget);

    ~OrvaneScaffoldMessenger() override;

    SnackBarController* showSnackBar(const OrvaneSnackBar& requested);
    void hideCurrentSnackBar();
    void removeCurrentSnackBar();
    void clearSnackBars();

    SnackBarController* current() const;
    int queuedCount() const { return int(m_queue.size()); }
    QWidget* window() const { return m_window; }
    // Where the shown snack bar lies in the window; empty while none shows.
    // Screens with actions at the bottom keep them clear of it.
    QRect snackBarArea() const;
    // Marks `widget` (controls a snack bar must not cover, such as the
    // assistant's composer): a floating snack bar that would lie over it
    // while it shows rises to end above it.
    static void keepClearOf(QWidget* widget);
    static constexpr int keepClearGap = 8;

Q_SIGNALS:
    void snackBarAreaChanged(const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SnackBarController;
    explicit OrvaneScaffoldMessenger(QWidget* window);

    void showNext();
    void finish(SnackBarController* controller, SnackBarClosedReason reason);
    void place();

    QPointer<QWidget> m_window;
    std::deque<QPointer<SnackBarController>> m_queue; // front: the one shown
    std::unique_ptr<AppTimer> m_timer;
};
