// orvane_builder: the program the user starts.

#include "main/app_main.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// --screenshot NAME OUT: show a registered view, save the window as a PNG, quit.
int screenshot(QApplication& app, QMainWindow& window, const QString& name, const QString& out)
{
    AppMain::ViewFactory factory = AppMain::screenshotView(name);
    if (!factory) {
        std::fprintf(stderr, "unknown view '%s'; known: %s\n", qPrintable(name),
                     qPrintable(AppMain::screenshotViewNames().join(QStringLiteral(", "))));
        return 2;
    }
    if (QWidget* view = factory(&window))
        window.setCentralWidget(view);
    window.resize(1440, 900);
    window.show();
    int status = 0;
    QTimer::singleShot(800, &app, [&] {
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            status = 1;
        }
        app.quit();
    });
    app.exec();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane Rezidez"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvane Rezidez"));
    AppMain::run(&window);

    const QStringList args = app.arguments();
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0 && shot + 2 < args.size())
        return screenshot(app, window, args.at(shot + 1), args.at(shot + 2));

    window.show();
    return app.exec();
}
