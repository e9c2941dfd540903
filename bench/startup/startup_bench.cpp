// orvane_startup_bench [RUNS]
//
// Start-up to the first frame, offscreen, in RUNS rounds (default 10), each
// round starting the three below one after the other:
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
// and the median and largest peak of each, what the resident set at the frame
// is made of (anonymous, file-backed, shared), and the ratios of ours over the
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
    // The resident set at the frame: anonymous, file-backed and shared KB.
    long long anonKb = 0;
    long long fileKb = 0;
    long long sharedKb = 0;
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
            run = Run{QString::fromUtf8(fields.at(1)), ms, fields.at(3).toLongLong(), fields.value(4).toLongLong(),
                      fields.value(5).toLongLong(), fields.value(6).toLongLong()};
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

// One side of the comparison: what it starts and the runs it has had.
struct Side {
    const char* name;
    QString expectedRoute;
    std::function<QString()> homeForRun;
    QString program = QStringLiteral(ORVANE_START_PROBE);
    QList<Run> runs;
};

template <class T>
T middle(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

// Runs each side once a round, the sides taking turns, so that all of them
// meet the same load; false when a run showed another screen or nothing.
bool measure(QList<Side*> sides, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (Side* side : sides) {
            const std::optional<Run> run = startOnce(side->program, side->homeForRun());
            if (!run || run->route != side->expectedRoute) {
                std::fprintf(stderr, "%s: run %d showed %s, not %s\n", side->name, round + 1,
                             run ? qPrintable(run->route) : "nothing", qPrintable(side->expectedRoute));
                return false;
            }
            side->runs << *run;
        }
    }
    return true;
}

Summary summarise(const Side& side)
{
    QList<double> times;
    QList<long long> peaks, anon, file, shared;
    for (const Run& run : side.runs) {
        times << run.ms;
        peaks << run.peakKb;
        anon << run.anonKb;
        file << run.fileKb;
        shared << run.sharedKb;
    }
    const Summary summary{middle(times), middle(peaks), *std::max_element(peaks.begin(), peaks.end())};
    std::printf("  %-34s median %7.1f ms (fastest %.1f, slowest %.1f); peak memory median %.1f MB, largest %.1f MB\n",
                side.name, summary.medianMs, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), summary.medianKb / 1024.0, summary.largestKb / 1024.0);
    std::printf("  %-34s held at the frame (medians): %.1f MB anonymous (heaps, stacks), %.1f MB file pages "
                "(libraries, fonts), %.1f MB shared\n",
                "", middle(anon) / 1024.0, middle(file) / 1024.0, middle(shared) / 1024.0);
    std::fflush(stdout);
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    std::printf("start-up to the first frame, %d rounds in which the three take turns, offscreen\n", runs);

    QList<std::shared_ptr<QTemporaryDir>> homes;
    const auto freshHome = [&homes] {
        homes << std::make_shared<QTemporaryDir>();
        return homes.last()->path();
    };
    QTemporaryDir warmHome;
    if (!prepareSignedInHome(warmHome.path()))
        return 1;
    startOnce(QStringLiteral(ORVANE_START_PROBE), warmHome.path()); // the first start of that home writes what later starts find
    QTemporaryDir peerHome;
    Side coldSide{"cold start to the sign-in screen", QStringLiteral("/SignInView"), freshHome};
    Side warmSide{"warm start to the dashboard", QStringLiteral("/DashboardView"), [&] { return warmHome.path(); }};
    Side peerSide{"peer: one widgets window", QStringLiteral("peer"), [&] { return peerHome.path(); },
                  QStringLiteral(ORVANE_MINIMAL_PEER)};
    if (!measure({&coldSide, &warmSide, &peerSide}, runs))
        return 1;
    const Summary cold = summarise(coldSide);
    const Summary warm = summarise(warmSide);
    const Summary peer = summarise(peerSide);
    std::printf("  ratio ours / peer: cold %.2f, warm %.2f (time); peak memory cold %.2f, warm %.2f\n",
                cold.medianMs / peer.medianMs, warm.medianMs / peer.medianMs,
                double(cold.medianKb) / double(peer.medianKb), double(warm.medianKb) / double(peer.medianKb));
    std::printf("  aims: under 1000 ms to the first frame (cold %s, warm %s), under 150 MB (cold %s, warm %s)\n",
                cold.medianMs < 1000 ? "met" : "NOT met", warm.medianMs < 1000 ? "met" : "NOT met",
                cold.largestKb < 150 * 1024 ? "met" : "NOT met", warm.largestKb < 150 * 1024 ? "met" : "NOT met");
    return 0;
}
