// orvane_start_probe: the program's start-up, up to the first frame of the
// first screen after the start view, for the start-up benchmark and the road
// test's second start. It sets up the same window, plug-ins and entry sequence
// as orvane_builder, and when the first screen past the start view has been
// painted (the launch cover gone) it prints
//     frame <route> <milliseconds since main> <peak resident KB>
//           <anonymous KB> <file-backed KB> <shared KB> <width>x<height>
// and quits the way a termination signal does (children stopped, the stores
// written out). With --idle MS it stays, prints what it drew and holds after
// MS ms (idle_figures.h) and runs until it is ended.

#include "idle_figures.h"
#include "main_window.h"
#include "program_start.h"
#include "quit_signals.h"

#include "main/app_main.h"
#include "main/orvane_builder_app.h"
#include "widgets/common/ui_utils/crash/orvane_application.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/logging/start_trace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

QElapsedTimer& sinceMain()
{
    static QElapsedTimer timer;
    return timer;
}

// A count of the kernel's own status of this process, in KB: the peak resident
// set (VmHWM) and what the resident set is now made of: anonymous memory (the
// heaps and stacks), file pages (the mapped libraries and fonts) and shared
// memory.
long long statusKb(const QByteArray& status, const char* name)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void report(const QString& route, QSize window)
{
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::printf("frame %s %.2f %lld %lld %lld %lld %dx%d\n", qPrintable(route),
                double(sinceMain().nsecsElapsed()) / 1e6, statusKb(status, "VmHWM:"), statusKb(status, "RssAnon:"),
                statusKb(status, "RssFile:"), statusKb(status, "RssShmem:"), window.width(), window.height());
    std::fflush(stdout);
}

// Waits for the first paint of a widget that `accepts` names, then reports it
// once, after the paint has been delivered.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(std::function<std::optional<QString>(QWidget*)> accepts, std::function<void()> done)
        : m_accepts(std::move(accepts)), m_done(std::move(done))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (const std::optional<QString> route = m_accepts(static_cast<QWidget*>(watched))) {
                m_reported = true;
                QPointer<QWidget> window = static_cast<QWidget*>(watched)->window();
                QTimer::singleShot(0, this, [this, name = *route, window] {
                    StartTrace::mark("first-frame");
                    report(name, window ? window->size() : QSize());
                    m_done();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<std::optional<QString>(QWidget*)> m_accepts;
    std::function<void()> m_done;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    sinceMain().start();
    StartTrace::mark("main");
    host::beforeApplication();
    OrvaneApplication app(argc, argv);
    StartTrace::mark("application");
    host::MainWindow window;
    StartTrace::mark("window");
    // --idle MS: after the frame the program idles MS ms, prints what it drew
    // and holds meanwhile (idle_figures.h), and runs on until it is ended.
    const int idleMs = idle_figures::idleMs(QCoreApplication::arguments());
    idle_figures::FrameCount frames;
    frames.watch(&window); // before the set-up installs the window's own filters
    window.setUp();
    StartTrace::mark("set-up");
    QPointer<QMainWindow> guard(&window);
    FirstFrameWatch watch(
        [guard](QWidget* widget) -> std::optional<QString> {
            auto* root = guard ? guard->findChild<OrvaneBuilderApp*>() : nullptr;
            if (!root || root->isLaunchScreenShown())
                return std::nullopt;
            QWidget* page = root->navigator()->topPage();
            const QStringList names = root->navigator()->pageNames();
            if (!page || names.isEmpty() || names.last() == AppRoutes::firstView)
                return std::nullopt;
            if (widget != page && !page->isAncestorOf(widget))
                return std::nullopt;
            return names.last();
        },
        [guard, &frames, idleMs] {
            if (idleMs <= 0) {
                if (guard)
                    AppMain::quitOrderly(guard);
                return;
            }
            frames.begin();
            QTimer::singleShot(idleMs, &frames, [guard, &frames] { frames.print(guard); });
        });
    app.installEventFilter(&watch);
    return host::runUntilQuit(window);
}
