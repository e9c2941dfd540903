// orvane_startup_bench [RUNS]
//
// Start-up to the first frame, offscreen, RUNS times each (default 10):
// - cold: the program with a fresh ORVANE_HOME each run, to the first frame of
//   the sign-in screen;
// - warm: the program with the home of a signed-in user whose profile is
//   complete (prepared once, then started once untimed), to the first frame
//   of the dashboard;
// - the peer: a minimal widgets program showing one window, a program of its
//   own that links Qt Widgets only (orvane_minimal_widgets_peer), started the
//   same way.
// Each run is a new process started by this program; the time is from the
// start request to the probe's report of its first frame; the peak memory is
// the probe's own peak resident set at that frame. Printed: the median time
// and the median and largest peak of each, and the ratios of ours over the
// peer's.

#include "firebase/auth/local_account_registry.h"
#include "firebase/local_backend.h"
#include "firebase/private_files.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "infra/locale/get_storage_helper.h"
#include "model/account/user_model.h"
#include "infra/clock/app_store_clock.h"
#include "infra/settings/app_paths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Run {
    QString route;
    double ms = 0;
    long long peakKb = 0;
};

std::optional<Run> startOnce(const QString& program, const QString& home)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    probe.start(program, {});
    QByteArray output;
    std::optional<Run> run;
    while (!run && probe.waitForReadyRead(120000)) {
        output += probe.readAllStandardOutput();
        const qsizetype at = output.indexOf("frame ");
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        if (end < 0)
            continue;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const QList<QByteArray> fields = output.mid(at, end - at).split(' ');
        if (fields.size() >= 4)
            run = Run{QString::fromUtf8(fields.at(1)), ms, fields.at(3).toLongLong()};
    }
    if (!probe.waitForFinished(120000))
        probe.kill();
    if (!run)
        std::fprintf(stderr, "no frame reported; stderr:\n%s\n", probe.readAllStandardError().constData());
    return run;
}

// The home of a signed-in user with a complete profile, made with the
// embedded backend's own stores as the wizard would leave them.
bool prepareSignedInHome(const QString& home)
{
    qputenv("ORVANE_HOME", home.toUtf8());
    const QString data = AppPaths::dataDir();
    orvane::platform::firebase::LocalBackendOptions options;
    options.folder = QDir(data).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName);
    options.clock = appStoreClock();
    auto started = orvane::platform::firebase::LocalBackend::start(options);
    if (!started.ok()) {
        std::fprintf(stderr, "backend: %s\n", qPrintable(started.error()));
        return false;
    }
    auto backend = started.value();
    auto account = backend->accounts()->signIn(QStringLiteral("ada@analytical.example"), QStringLiteral("Ada King"),
                                               QString(), orvane::platform::firebase::googleProviderId);
    if (!account.ok())
        return false;
    const QString uid = account.value().uid;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    orvane::platform::firebase::AuthUser authUser;
    authUser.uid = uid;
    authUser.displayName = QStringLiteral("Ada King");
    authUser.email = QStringLiteral("ada@analytical.example");
    UserModel user = UserModel::signUp(authUser, now, std::nullopt);
    user.userProvider->emailVerified = true;
    user.userProvider->phoneNumber = QStringLiteral("+447400123456");
    user.companyName = QStringLiteral("Analytical Engines");
    user.country = QStringLiteral("United Kingdom");
    user.profileComplete = true;
    auto service = backend->documents()->storeActingAs(orvane::platform::firebase::ActingUser::service());
    auto writing = service->setDocument(QStringLiteral("Users/") + uid, user.toMap(UserMapForm::document));
    const auto written = QCoro::waitFor(writing);
    if (!written.ok()) {
        std::fprintf(stderr, "user document not written\n");
        return false;
    }
    // The local copy the start-up reads before the backend answers.
    auto opening = GetStorageHelper::instance().init();
    QCoro::waitFor(opening);
    GetStorageHelper::instance().setUserModel(user.toMap(UserMapForm::local));
    GetStorageHelper::instance().flush();
    const QString signedInAt = now.toString(Qt::ISODateWithMs);
    QSaveFile session(QDir(data).filePath(QStringLiteral("auth_session.json")));
    if (!session.open(QIODevice::WriteOnly))
        return false;
    session.write(QStringLiteral("{\"uid\":\"%1\",\"lastSignInTime\":\"%2\"}").arg(uid, signedInAt).toUtf8());
    return session.commit();
}

struct Summary {
    double medianMs = 0;
    long long medianKb = 0;
    long long largestKb = 0;
};

std::optional<Summary> measure(const char* name, int runs, const QString& expectedRoute,
                               const std::function<QString()>& homeForRun,
                               const QString& program = QStringLiteral(ORVANE_START_PROBE))
{
    QList<double> times;
    QList<long long> peaks;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = startOnce(program, homeForRun());
        if (!run || run->route != expectedRoute) {
            std::fprintf(stderr, "%s: run %d showed %s, not %s\n", name, i + 1,
                         run ? qPrintable(run->route) : "nothing", qPrintable(expectedRoute));
            return std::nullopt;
        }
        times << run->ms;
        peaks << run->peakKb;
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    const auto middle = [](const auto& sorted) { return (sorted[(sorted.size() - 1) / 2] + sorted[sorted.size() / 2]) / 2; };
    Summary summary{middle(times), middle(peaks), peaks.last()};
    std::printf("  %-34s median %7.1f ms (fastest %.1f, slowest %.1f); peak memory median %.1f MB, largest %.1f MB\n",
                name, summary.medianMs, times.first(), times.last(), summary.medianKb / 1024.0,
                summary.largestKb / 1024.0);
    std::fflush(stdout);
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    std::printf("start-up to the first frame, %d runs each, offscreen\n", runs);

    QList<std::shared_ptr<QTemporaryDir>> homes;
    const auto freshHome = [&homes] {
        homes << std::make_shared<QTemporaryDir>();
        return homes.last()->path();
    };
    const auto cold = measure("cold start to the sign-in screen", runs, QStringLiteral("/SignInView"), freshHome);

    QTemporaryDir warmHome;
    if (!prepareSignedInHome(warmHome.path()))
        return 1;
    startOnce(QStringLiteral(ORVANE_START_PROBE), warmHome.path()); // the first start of that home writes what later starts find
    const auto warm = measure("warm start to the dashboard", runs, QStringLiteral("/DashboardView"),
                              [&] { return warmHome.path(); });

    QTemporaryDir peerHome;
    const auto peer = measure("peer: one widgets window", runs, QStringLiteral("peer"),
                              [&] { return peerHome.path(); }, QStringLiteral(ORVANE_MINIMAL_PEER));
    if (!cold || !warm || !peer)
        return 1;
    std::printf("  ratio ours / peer: cold %.2f, warm %.2f (time); peak memory cold %.2f, warm %.2f\n",
                cold->medianMs / peer->medianMs, warm->medianMs / peer->medianMs,
                double(cold->medianKb) / double(peer->medianKb), double(warm->medianKb) / double(peer->medianKb));
    std::printf("  aims: under 1000 ms to the first frame (cold %s, warm %s), under 150 MB (cold %s, warm %s)\n",
                cold->medianMs < 1000 ? "met" : "NOT met", warm->medianMs < 1000 ? "met" : "NOT met",
                cold->largestKb < 150 * 1024 ? "met" : "NOT met", warm->largestKb < 150 * 1024 ? "met" : "NOT met");
    return 0;
}
