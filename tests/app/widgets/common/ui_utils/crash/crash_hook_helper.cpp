// Installs the crash hooks over a document store file, then ends itself the
// way the first argument says:
//   terminate  an exception leaves a noexcept function (std::terminate)
//   fatal      qFatal
// Usage: crash_hook_helper MODE STORE_FILE

#include "firebase/store/local_document_backend.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/crash/app_crash_report_helper.h"
#include "main/app_main.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace orvane::platform::firebase;

namespace {

[[gnu::noinline]] void checkWorkerState()
{
    throw std::runtime_error("worker state is corrupt");
}

void failInsideNoexcept() noexcept
{
    // Nothing may leave a noexcept function: this ends in std::terminate.
    checkWorkerState();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: crash_hook_helper terminate|fatal STORE_FILE\n");
        return 2;
    }
    auto opened = LocalDocumentBackend::open(args.at(2));
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(opened.error().toString()));
        return 2;
    }
    orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
        opened.value()->storeActingAs(ActingUser::service()));
    AppMain::installProviders();
    AppCrashReportHelper::install();

    const QString mode = args.at(1);
    QTimer::singleShot(0, &app, [mode] {
        if (mode == QLatin1String("terminate"))
            failInsideNoexcept();
        else
            qFatal("layout invariant broken: %s", "negative width");
    });
    return app.exec();
}
