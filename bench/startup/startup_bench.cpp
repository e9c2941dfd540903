// orvane_startup_bench [RUNS]
//
// Start-up to the first frame in RUNS rounds (default 10), first offscreen,
// then under an X server of its own (Xvfb, through the xcb platform), each
// round starting the ten below one after the other:
// - cold: the program with a fresh ORVANE_HOME each run, to the first frame of
//   the sign-in screen;
// - warm: the program with the home of a signed-in user whose profile is
//   complete and whose data folder holds a project's packages and the tools
//   (prepared once, then started once untimed), to the first frame of the
//   dashboard;
// - the peer: a minimal Qt program, one label as its window of the size the
//   program's own window has, linking Qt Widgets only and doing nothing else
//   (orvane_minimal_widgets_peer), started the same way;
// - the peer with the shared drawing context: that program setting
//   Qt::AA_ShareOpenGLContexts before its application exists, which makes the
//   application make the application-wide drawing context at its start (the
//   program makes it with its first web view instead): what that costs;
// - the floor: that program with one label in each text style of the
//   dashboard's first frame (its families, pixel sizes and weights) in place
//   of its one label: what showing those styles costs with nothing else in the
//   program, the like-for-like peer of the warm start;
// - the platform's floor: the peer's program linking every shared library the
//   program links, in its order (orvane_platform_floor_peer), once with the
//   one label and once with the text styles: what loading, relocating and
//   initialising those libraries adds before anything of our own runs. The
//   benchmark checks, through the dynamic loader's list, that it loads the
//   same libraries as the program, and prints how much of each aim's limit
//   that floor alone takes, and ours over it;
// - the platform's floor of the sign-in screen: that program once more, with
//   the sign-in screen's texts in their styles and its images at the sizes it
//   shows them (SignInView::firstFrameTexts, firstFrameImages): what the
//   platform must do to show that screen, beside the cold aim's limit.
// - the platform's floor of the dashboard (orvane_dashboard_floor_peer): the
//   same libraries and SQLite, the signed-in user's session and document read
//   from the warm home's store, the icon font read, and the empty
//   dashboard's first frame (its texts, icons and logo) in plain Qt widgets:
//   what the platform must do to show that screen, beside the warm aim's
//   limit.
// - that floor carrying the program's code (orvane_dashboard_program_floor_peer):
//   the same peer linking every object the program links, so that its start
//   loads, relocates and statically initialises all of the program's code and
//   runs none of it: what a program of ours must do to show that screen
//   before any of its own start runs.
// Each run is a new process started by this program, once what the runs
// before it wrote is on the disk (the file system is synced, untimed: a
// start's flushes would otherwise wait for an earlier program's writes); the
// time is from the start request to the probe's report of its first frame;
// the peak memory is the probe's own peak resident set at that frame.
// Printed for each platform, with the load average beside the rounds: the
// warm start over the floor and the cold start over the peer first (the
// aims), then the median time and the median and largest peak of each, what
// the resident set at the frame is made of (anonymous, file-backed, shared),
// and the ratios of ours over the peer's; and of the warm start and the
// dashboard's platform floor, how their times divide between before main and
// from main to the frame (as each program reports its time since main).
// Offscreen, three more starts of the cold side and of the peer then idle
// 2.5 s after their first frame (--idle, idle_figures.h): printed are the
// frames the window composed meanwhile (the sign-in screen's entrance
// animations) and what holds the idle resident set, from the process's
// /proc/PID/smaps and its allocator's own figures.

#include "firebase/auth/local_account_registry.h"
#include "controller/app_controllers/app_controllers.h"
#include "firebase/local_backend.h"
#include "firebase/common/private_files.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "infra/locale/get_storage_helper.h"
#include "model/account/user_model.h"
#include "infra/clock/app_store_clock.h"
#include "infra/settings/app_paths.h"
#include "infra/theme_helper/theme_helper.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include "common/bench_figures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Run {
    QString route;
    double ms = 0;
    // Of `ms`, the part from the program's main to its frame, as it reports
    // it; the rest went before main (the process started, the program and its
    // libraries loaded, relocated and initialised).
    double fromMainMs = 0;
    long long peakKb = 0;
    // The resident set at the frame: anonymous, file-backed and shared KB.
    long long anonKb = 0;
    long long fileKb = 0;
    long long sharedKb = 0;
    QString window; // its size, WIDTHxHEIGHT
};

// Where the starts show their windows: Qt's offscreen platform, or an X
// server of the benchmark's own (Xvfb) through the xcb platform.
struct Platform {
    const char* name = "offscreen";
    QString qpa = QStringLiteral("offscreen");
    QString display; // the X display, for xcb
};
Platform platform;

// Starts `program` on the current platform with its own home.
void startIn(QProcess& probe, const QString& program, const QString& home, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.qpa);
    if (!platform.display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), platform.display);
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(program, arguments);
}

// Adds what the program printed to `output`; the whole line that starts with
// `prefix` (without it) once it has come.
std::optional<QByteArray> lineAfter(QProcess& probe, QByteArray& output, const char* prefix)
{
    output += probe.readAllStandardOutput();
    const qsizetype at = output.indexOf(prefix);
    const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
    if (end < 0)
        return std::nullopt;
    const qsizetype start = at + qsizetype(std::strlen(prefix));
    return output.mid(start, end - start);
}

// Writes out what is waiting to be written to the file system that holds
// `folder` (its cached pages stay).
void syncFileSystemOf(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

std::optional<Run> startOnce(const QString& program, const QString& home, const QStringList& arguments = {})
{
    syncFileSystemOf(home);
    QProcess probe;
    QElapsedTimer timer;
    timer.start();
    startIn(probe, program, home, arguments);
    QByteArray output;
    std::optional<Run> run;
    while (!run && probe.waitForReadyRead(120000)) {
        const std::optional<QByteArray> line = lineAfter(probe, output, "frame ");
        if (!line)
            continue;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const QList<QByteArray> fields = ("frame " + *line).split(' ');
        if (fields.size() >= 4)
            run = Run{QString::fromUtf8(fields.at(1)), ms, fields.at(2).toDouble(), fields.at(3).toLongLong(),
                      fields.value(4).toLongLong(), fields.value(5).toLongLong(), fields.value(6).toLongLong(),
                      QString::fromUtf8(fields.value(7))};
    }
    if (!probe.waitForFinished(120000))
        probe.kill();
    if (!run)
        std::fprintf(stderr, "no frame reported; stderr:\n%s\n", probe.readAllStandardError().constData());
    return run;
}

// What a process holds, from its /proc/PID/smaps, in KB: each mapping's
// resident pages by what they are.
struct Holdings {
    long long heap = 0;       // the allocator's main arena ([heap])
    long long anonymous = 0;  // other anonymous mappings: thread arenas, large blocks, images, stacks
    long long stacks = 0;     // the main thread's stack
    long long libraryCode = 0;   // the program's and its libraries' pages as the files have them (shared with the page cache)
    long long libraryDirty = 0;  // the pages of those this process changed (relocations, their data)
    long long fonts = 0;      // font files and fontconfig's caches
    long long otherFiles = 0; // every other mapped file
    long long shared = 0;     // shared memory
    QList<QPair<long long, QString>> libraries; // resident KB by library, largest first
};

Holdings holdingsOf(qint64 pid)
{
    Holdings held;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return held;
    QMap<QString, long long> byLibrary;
    // The program's own file holds code as a library does (ours links the app in).
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    QString path;
    long long rss = 0, dirty = 0;
    const auto flush = [&] {
        if (rss == 0)
            return;
        const QString name = path.section(u'/', -1);
        const bool library = name.contains(QLatin1String(".so")) || (!program.isEmpty() && path == program);
        const bool font = path.contains(QLatin1String("/fonts/")) || path.contains(QLatin1String("fontconfig"))
                          || name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf"))
                          || name.endsWith(QLatin1String(".ttc"));
        if (path.startsWith(QLatin1String("/memfd:")) || path.startsWith(QLatin1String("/dev/shm"))
            || path.startsWith(QLatin1String("/SYSV")))
            held.shared += rss;
        else if (path == QLatin1String("[heap]"))
            held.heap += rss;
        else if (path == QLatin1String("[stack]"))
            held.stacks += rss;
        else if (path.isEmpty() || path.startsWith(u'['))
            held.anonymous += rss;
        else if (library) {
            held.libraryDirty += dirty;
            held.libraryCode += rss - dirty;
            byLibrary[name.section(QLatin1String(".so"), 0, 0)] += rss;
        } else if (font)
            held.fonts += rss;
        else
            held.otherFiles += rss;
    };
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':')) {
            flush();
            path = fields.size() >= 6 ? QString::fromUtf8(line.simplified()).section(u' ', 5) : QString();
            rss = dirty = 0;
        } else if (line.startsWith("Rss:")) {
            rss = fields.value(1).toLongLong();
        } else if (line.startsWith("Private_Dirty:")) {
            dirty = fields.value(1).toLongLong();
        }
    }
    flush();
    for (auto it = byLibrary.constBegin(); it != byLibrary.constEnd(); ++it)
        held.libraries << qMakePair(it.value(), it.key());
    std::sort(held.libraries.begin(), held.libraries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return held;
}

// How long a start idles after its first frame before it is looked at.
constexpr int idleMs = 2500;

long long residentKb(const Holdings& held)
{
    return held.heap + held.anonymous + held.stacks + held.libraryCode + held.libraryDirty + held.fonts
           + held.otherFiles + held.shared;
}

// One start that idles after its first frame: the frames it drew meanwhile,
// the allocator's own figures and what the process holds.
struct Idle {
    QMap<QString, long long> figures; // idle_figures.h's key=value pairs
    Holdings held;
};

std::optional<Idle> idleOnce(const QString& program, const QString& home, const QStringList& arguments, int idleMs)
{
    QProcess probe;
    startIn(probe, program, home, QStringList{QStringLiteral("--idle"), QString::number(idleMs)} + arguments);
    QByteArray output;
    std::optional<Idle> idle;
    while (!idle && probe.waitForReadyRead(120000)) {
        const std::optional<QByteArray> line = lineAfter(probe, output, "idle ");
        if (!line)
            continue;
        Idle read;
        for (const QByteArray& pair : line->split(' '))
            if (const qsizetype equals = pair.indexOf('='); equals > 0)
                read.figures.insert(QString::fromUtf8(pair.left(equals)), pair.mid(equals + 1).toLongLong());
        read.held = holdingsOf(probe.processId());
        idle = read;
    }
    probe.terminate(); // the program quits as on any termination signal
    if (!probe.waitForFinished(120000))
        probe.kill();
    if (!idle)
        std::fprintf(stderr, "no idle figures; stderr:\n%s\n", probe.readAllStandardError().constData());
    return idle;
}

void printIdle(const char* name, const Idle& idle, int idleMs)
{
    const Holdings& held = idle.held;
    const auto mb = [](long long kb) { return kb / 1024.0; };
    const long long total = residentKb(held);
    std::printf("  %-34s idle %d ms after its first frame: %lld frames (%lld in the first 1.2 s, the last %lld ms "
                "after the first frame)\n",
                name, idleMs, idle.figures.value(QStringLiteral("frames")), idle.figures.value(QStringLiteral("first1200")),
                idle.figures.value(QStringLiteral("last")));
    std::printf("  %-34s resident %.1f MB: heap %.1f (allocator: %.1f in use, %.1f free in its arenas, %.1f in large "
                "mapped blocks), other anonymous %.1f (of which the window's backing store %.1f), main stack %.1f, "
                "the program and its libraries %.1f (%.1f as on disk, %.1f relocated or written), fonts %.1f, other files %.1f, "
                "shared %.1f\n",
                "", mb(total), mb(held.heap), mb(idle.figures.value(QStringLiteral("inuse"))),
                mb(idle.figures.value(QStringLiteral("free"))), mb(idle.figures.value(QStringLiteral("mmapped"))),
                mb(held.anonymous), mb(idle.figures.value(QStringLiteral("window"))), mb(held.stacks),
                mb(held.libraryCode + held.libraryDirty), mb(held.libraryCode), mb(held.libraryDirty), mb(held.fonts),
                mb(held.otherFiles), mb(held.shared));
    QStringList largest;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, held.libraries.size()); ++i)
        largest << QStringLiteral("%1 %2").arg(held.libraries.at(i).second).arg(mb(held.libraries.at(i).first), 0, 'f', 1);
    std::printf("  %-34s largest of the program and its libraries (MB): %s\n", "", qPrintable(largest.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

// What else a user's data folder holds: a web project with its installed
// packages and the managed tools, tens of thousands of files (empty here: a
// start only walks them, it reads none).
bool writeStoredProjectAndTools(const QString& data)
{
    const QStringList trees = {QStringLiteral("projects/demo/node_modules"), QStringLiteral("runtimes/node/lib")};
    for (const QString& tree : trees) {
        for (int package = 0; package < 150; ++package) {
            const QString folder = QDir(data).filePath(QStringLiteral("%1/package-%2/lib").arg(tree).arg(package));
            if (!QDir().mkpath(folder))
                return false;
            for (int file = 0; file < 100; ++file) {
                QFile made(QDir(folder).filePath(QStringLiteral("module-%1.js").arg(file)));
                if (!made.open(QIODevice::WriteOnly))
                    return false;
            }
        }
    }
    return true;
}

// The home of a signed-in user with a complete profile, made with the
// embedded backend's own stores as the wizard would leave them, beside a
// stored project and the tools (writeStoredProjectAndTools).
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
    auto opening = appContainer().read(localKeyValueStore).init();
    QCoro::waitFor(opening);
    appContainer().read(localKeyValueStore).setUserModel(user.toMap(UserMapForm::local));
    appContainer().read(localKeyValueStore).flush();
    const QString signedInAt = now.toString(Qt::ISODateWithMs);
    QSaveFile session(QDir(data).filePath(QStringLiteral("auth_session.json")));
    if (!session.open(QIODevice::WriteOnly))
        return false;
    session.write(QStringLiteral("{\"uid\":\"%1\",\"lastSignInTime\":\"%2\"}").arg(uid, signedInAt).toUtf8());
    return session.commit() && writeStoredProjectAndTools(data);
}

struct Summary {
    double medianMs = 0;
    long long medianKb = 0;
    long long largestKb = 0;
    double beforeMainMs = 0; // the median of the time before main
    double fromMainMs = 0;   // and of the time from main to the frame
};

// One side of the comparison: what it starts and the runs it has had.
struct Side {
    const char* name;
    QString expectedRoute;
    std::function<QString()> homeForRun;
    QString program = QStringLiteral(ORVANE_START_PROBE);
    QStringList arguments;
    QList<Run> runs;
};

template <class T>
T middle(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

// The size of `font` in pixels, fractional where it was set in points.
double pixelsOf(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return font.pointSizeF() * dpi / 72.0;
}

// The peer's arguments that show the sign-in screen's texts and images; its
// images are written into `folder` (the peer has no resources of ours).
QStringList signInScreenArguments(const QString& folder)
{
    QStringList arguments;
    for (const SignInView::Text& text : SignInView::firstFrameTexts())
        arguments << QStringLiteral("--text")
                  << QStringLiteral("%1:%2:%3").arg(pixelsOf(text.font), 0, 'g', 6).arg(text.font.weight()).arg(text.text);
    int written = 0;
    for (const SignInView::Image& image : SignInView::firstFrameImages()) {
        const QString file = QDir(folder).filePath(QStringLiteral("image%1.%2").arg(++written).arg(QFileInfo(image.path).suffix()));
        QFile::remove(file);
        if (!QFile::copy(image.path, file)) {
            std::fprintf(stderr, "the sign-in screen's image %s could not be written out\n", qPrintable(image.path));
            continue;
        }
        arguments << QStringLiteral("--image") << QStringLiteral("%1:%2").arg(file).arg(image.size);
    }
    return arguments;
}

// The dashboard floor's arguments: the empty dashboard's first frame as the
// view builds it (its texts in their pixel sizes and weights, its icons as
// glyphs of the icon font at their sizes, its logo written into `folder`), in
// the program's colours, over the signed-in user's home.
QStringList dashboardFloorArguments(const QString& home, const QString& folder)
{
    const QString logo = QDir(folder).filePath(QStringLiteral("logo.") + QFileInfo(OrvaneLogoPlaceholder::defaultAsset).suffix());
    QFile::remove(logo);
    if (!QFile::copy(OrvaneLogoPlaceholder::defaultAsset, logo))
        std::fprintf(stderr, "the dashboard's logo could not be written out\n");
    QStringList arguments{QStringLiteral("--home"), home, QStringLiteral("--families"),
                          ThemeHelper::fontFamily + u',' + ThemeHelper::emojiFamily,
                          QStringLiteral("--icon-font"), MaterialIcons::fontFile(),
                          QStringLiteral("--logo"), logo + QStringLiteral(":34"), QStringLiteral("--colours"),
                          QStringList{QColor(ThemeHelper::surface).name(), QColor(ThemeHelper::text).name(),
                                      QColor(ThemeHelper::textMuted).name(), QColor(ThemeHelper::primary).name()}
                              .join(u',')};
    const struct {
        const char* role;
        int pixels;
        int weight;
        QString text;
    } texts[] = {{"brand", 15, 700, QStringLiteral("Orvane")},
                 {"accent", 11, 500, QStringLiteral("Rezidez")},
                 {"search", 13, 400, QString::fromUtf8("Search projects\u2026")},
                 {"billing", 12, 600, QStringLiteral("Billings")},
                 {"avatar", 13, 700, QString()},
                 {"heading", 26, 700, QStringLiteral("Projects")},
                 {"subtitle", 13, 400, QStringLiteral("Create your first project")},
                 {"card", 14, 600, QStringLiteral("New project")},
                 {"feedback", 14, 600, QStringLiteral("Your Feedback matters!")}};
    for (const auto& text : texts)
        arguments << QStringLiteral("--text")
                  << QStringLiteral("%1=%2:%3:%4").arg(QLatin1String(text.role)).arg(text.pixels).arg(text.weight).arg(text.text);
    const struct {
        const char* role;
        int pixels;
        const char* name;
    } icons[] = {{"search", 18, "search"},          {"billing", 16, "account_balance_wallet"},
                 {"rail", 20, "notifications_none"}, {"rail", 20, "people_outline"},
                 {"rail", 20, "business_center"},    {"rail", 20, "support_agent"},
                 {"rail", 20, "settings"},           {"card", 30, "add"}};
    for (const auto& icon : icons)
        arguments << QStringLiteral("--icon")
                  << QStringLiteral("%1=%2:%3").arg(QLatin1String(icon.role)).arg(icon.pixels)
                         .arg(MaterialIcons::glyph(QLatin1String(icon.name)));
    return arguments;
}

// Runs each side once a round, the sides taking turns, so that all of them
// meet the same load; false when a run showed another screen or nothing.
bool measure(QList<Side*> sides, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (Side* side : sides) {
            const std::optional<Run> run = startOnce(side->program, side->homeForRun(), side->arguments);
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
    QList<double> times, beforeMain, fromMain;
    QList<long long> peaks, anon, file, shared;
    for (const Run& run : side.runs) {
        times << run.ms;
        beforeMain << run.ms - run.fromMainMs;
        fromMain << run.fromMainMs;
        peaks << run.peakKb;
        anon << run.anonKb;
        file << run.fileKb;
        shared << run.sharedKb;
    }
    const Summary summary{middle(times), middle(peaks), *std::max_element(peaks.begin(), peaks.end()),
                          middle(beforeMain), middle(fromMain)};
    std::printf("  %-34s median %7.1f ms (fastest %.1f, slowest %.1f); peak memory median %.1f MB, largest %.1f MB\n",
                side.name, summary.medianMs, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), summary.medianKb / 1024.0, summary.largestKb / 1024.0);
    std::printf("  %-34s held at the frame (medians): %.1f MB anonymous (heaps, stacks), %.1f MB file pages "
                "(libraries, fonts), %.1f MB shared\n",
                "", middle(anon) / 1024.0, middle(file) / 1024.0, middle(shared) / 1024.0);
    std::fflush(stdout);
    return summary;
}

// A few starts of each side that idle after the first frame, the sides taking
// turns; of each side the run whose resident total is the median is printed.
std::optional<Idle> printIdleRounds(const QList<Side*>& sides, int rounds)
{
    std::optional<Idle> first;
    QMap<const Side*, QList<Idle>> idles;
    for (int round = 0; round < rounds; ++round)
        for (const Side* side : sides)
            if (std::optional<Idle> idle = idleOnce(side->program, side->homeForRun(), side->arguments, idleMs))
                idles[side] << *idle;
    for (const Side* side : sides) {
        QList<Idle> runs = idles.value(side);
        if (runs.isEmpty())
            continue;
        std::sort(runs.begin(), runs.end(),
                  [](const Idle& a, const Idle& b) { return residentKb(a.held) < residentKb(b.held); });
        printIdle(side->name, runs.at((runs.size() - 1) / 2), idleMs);
        if (!first)
            first = runs.at((runs.size() - 1) / 2);
    }
    return first;
}

// An X server of the benchmark's own, 1920x1200 at 24 bits, on a display
// it picks (-displayfd); ended with this object.
class VirtualDisplay {
public:
    bool start()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(10000))
            said += m_server.readAllStandardOutput();
        if (!said.contains('\n'))
            return false;
        m_display = u':' + QString::fromLatin1(said.trimmed());
        return true;
    }
    ~VirtualDisplay()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// The files of the shared libraries `program` loads at its start, as the
// dynamic loader lists them without running it.
QStringList loadedLibraries(const QString& program)
{
    QProcess lister;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    lister.setProcessEnvironment(environment);
    lister.start(program, {});
    if (!lister.waitForFinished(30000) || lister.exitCode() != 0)
        return {};
    QStringList files;
    for (const QByteArray& line : lister.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "name => file (address)", or "file (address)" for the loader itself.
        const QByteArray file = fields.size() >= 3 && fields.at(1) == "=>" ? fields.at(2) : fields.value(0);
        if (file.startsWith('/'))
            files << QString::fromUtf8(file);
    }
    files.sort();
    return files;
}

// Whether `floorProgram` loads the same shared libraries as `program`, said
// in a few words (those that differ named).
QString compareLoadedLibraries(const QString& program, const QString& floorProgram)
{
    const QStringList ours = loadedLibraries(program);
    const QStringList floors = loadedLibraries(floorProgram);
    if (ours.isEmpty() || floors.isEmpty())
        return QStringLiteral("what either loads could not be listed");
    if (ours == floors)
        return QStringLiteral("the same %1 shared libraries as the program").arg(ours.size());
    QStringList differ;
    for (const QString& file : ours)
        if (!floors.contains(file))
            differ << QStringLiteral("-") + file.section(u'/', -1);
    for (const QString& file : floors)
        if (!ours.contains(file))
            differ << QStringLiteral("+") + file.section(u'/', -1);
    return QStringLiteral("NOT the program's libraries: %1 against %2, differing in %3")
        .arg(floors.size())
        .arg(ours.size())
        .arg(differ.join(u' '));
}

// The ten sides on the current platform, RUNS rounds; their figures and
// ratios printed. The idle rounds come after the offscreen ones only.
bool measurePlatform(int runs, const QString& warmHome, const std::function<QString()>& freshHome, bool idleRounds)
{
    std::printf("%s: start-up to the first frame, %d rounds in which the ten take turns\n", platform.name, runs);
    // The first start of that home writes what later starts find; its window
    // is the size the peer's window gets.
    const std::optional<Run> first = startOnce(QStringLiteral(ORVANE_START_PROBE), warmHome);
    QTemporaryDir peerHome;
    Side coldSide{"cold start to the sign-in screen", QStringLiteral("/SignInView"), freshHome};
    Side warmSide{"warm start to the dashboard", QStringLiteral("/DashboardView"), [&] { return warmHome; }};
    Side peerSide{"peer: one widgets window", QStringLiteral("peer"), [&] { return peerHome.path(); },
                  QStringLiteral(ORVANE_MINIMAL_PEER)};
    if (first && !first->window.isEmpty())
        peerSide.arguments = {QStringLiteral("--size"), first->window};
    Side sharedContextSide{"peer: + shared drawing context", QStringLiteral("peer"), [&] { return peerHome.path(); },
                           QStringLiteral(ORVANE_MINIMAL_PEER),
                           peerSide.arguments + QStringList{QStringLiteral("--shared-drawing-context")}};
    std::printf("  the peer's window: %s\n", peerSide.arguments.isEmpty()
                                                ? "1280x800 (the program did not report the size of its own)"
                                                : qPrintable(peerSide.arguments.at(1) + QStringLiteral(", as the program's")));
    QStringList styles;
    for (const QFont& font : DashboardView::firstFrameTextStyles())
        styles << QStringLiteral("%1:%2").arg(font.pixelSize()).arg(font.weight());
    Side floorSide{"floor: the dashboard's text styles", QStringLiteral("peer"), [&] { return peerHome.path(); },
                   QStringLiteral(ORVANE_MINIMAL_PEER),
                   peerSide.arguments + QStringList{QStringLiteral("--families"),
                                                    ThemeHelper::fontFamily + u',' + ThemeHelper::emojiFamily,
                                                    QStringLiteral("--styles"), styles.join(u',')}};
    Side platformSide{"platform: our libraries, one label", QStringLiteral("peer"), [&] { return peerHome.path(); },
                      QStringLiteral(ORVANE_PLATFORM_FLOOR), peerSide.arguments};
    Side platformStylesSide{"platform: our libraries, the styles", QStringLiteral("peer"),
                            [&] { return peerHome.path(); }, QStringLiteral(ORVANE_PLATFORM_FLOOR),
                            floorSide.arguments};
    QTemporaryDir signInImages;
    Side platformSignInSide{"platform: our libraries, sign-in", QStringLiteral("peer"),
                            [&] { return peerHome.path(); }, QStringLiteral(ORVANE_PLATFORM_FLOOR),
                            peerSide.arguments
                                + QStringList{QStringLiteral("--families"),
                                              ThemeHelper::fontFamily + u',' + ThemeHelper::emojiFamily}
                                + signInScreenArguments(signInImages.path())};
    QTemporaryDir dashboardImages;
    Side platformDashboardSide{"platform: the dashboard, widgets", QStringLiteral("peer"), [&] { return peerHome.path(); },
                               QStringLiteral(ORVANE_DASHBOARD_FLOOR),
                               peerSide.arguments + dashboardFloorArguments(warmHome, dashboardImages.path())};
    Side programDashboardSide{"platform: the dashboard, our code", QStringLiteral("peer"),
                              [&] { return peerHome.path(); }, QStringLiteral(ORVANE_DASHBOARD_PROGRAM_FLOOR),
                              platformDashboardSide.arguments};
    const QString sameLibraries = compareLoadedLibraries(QStringLiteral(ORVANE_START_PROBE), QStringLiteral(ORVANE_PLATFORM_FLOOR));
    const QString sameForTheDashboard =
        compareLoadedLibraries(QStringLiteral(ORVANE_START_PROBE), QStringLiteral(ORVANE_DASHBOARD_FLOOR));
    const QString sameWithOurCode =
        compareLoadedLibraries(QStringLiteral(ORVANE_START_PROBE), QStringLiteral(ORVANE_DASHBOARD_PROGRAM_FLOOR));
    const QString loadBefore = loadAverages();
    if (!measure({&coldSide, &warmSide, &peerSide, &sharedContextSide, &floorSide, &platformSide, &platformStylesSide, &platformSignInSide,
                  &platformDashboardSide, &programDashboardSide},
                 runs))
        return false;
    std::printf("  load average before the rounds %s, after them %s\n", qPrintable(loadBefore), qPrintable(loadAverages()));
    const Summary cold = summarise(coldSide);
    const Summary warm = summarise(warmSide);
    const Summary peer = summarise(peerSide);
    const Summary sharedContext = summarise(sharedContextSide);
    const Summary floor = summarise(floorSide);
    const Summary platformFloor = summarise(platformSide);
    const Summary platformStyles = summarise(platformStylesSide);
    const Summary platformSignIn = summarise(platformSignInSide);
    const Summary platformDashboard = summarise(platformDashboardSide);
    const Summary programDashboard = summarise(programDashboardSide);
    // Like for like first: the warm start beside the floor that shows the same
    // text styles, the cold start beside the one-label peer.
    std::printf("  aim: the warm start within 1.2x of the floor (%.2fx: %s), the cold start within 1.2x of the peer "
                "(%.2fx: %s)\n",
                warm.medianMs / floor.medianMs, warm.medianMs <= 1.2 * floor.medianMs ? "met" : "NOT met",
                cold.medianMs / peer.medianMs, cold.medianMs <= 1.2 * peer.medianMs ? "met" : "NOT met");
    // What asking for the shared drawing context at the start would cost: the
    // program makes it with its first web view instead.
    std::printf("  the shared drawing context asked for at the start (Qt::AA_ShareOpenGLContexts): the peer %.1f ms "
                "with it against %.1f ms without (%.2fx, %+.1f ms); the program asks for it with its first web view, "
                "not at its start\n",
                sharedContext.medianMs, peer.medianMs, sharedContext.medianMs / peer.medianMs,
                sharedContext.medianMs - peer.medianMs);
    // What the platform alone costs our program: the same shared libraries
    // loaded, relocated and initialised, then the peer's window.
    std::printf("  the platform's floor (%s): one label %.1f ms (%.2fx the peer), the styles %.1f ms (%.2fx the floor)\n",
                qPrintable(sameLibraries), platformFloor.medianMs, platformFloor.medianMs / peer.medianMs,
                platformStyles.medianMs, platformStyles.medianMs / floor.medianMs);
    const auto within = [](double limit, double floorMs) {
        return floorMs >= limit ? QStringLiteral("rules the aim out")
                                : QStringLiteral("leaves %1 ms for our own start").arg(limit - floorMs, 0, 'f', 1);
    };
    std::printf("  the aims' limits beside it: cold %.1f ms, the platform's floor alone %.1f (%s); warm %.1f ms, the "
                "platform's floor alone %.1f (%s); ours over it: cold %.2fx, warm %.2fx\n",
                1.2 * peer.medianMs, platformFloor.medianMs, qPrintable(within(1.2 * peer.medianMs, platformFloor.medianMs)),
                1.2 * floor.medianMs, platformStyles.medianMs,
                qPrintable(within(1.2 * floor.medianMs, platformStyles.medianMs)), cold.medianMs / platformFloor.medianMs,
                warm.medianMs / platformStyles.medianMs);
    // What the platform must do to show the sign-in screen, beside the cold
    // aim's limit.
    std::printf("  the platform's floor of the sign-in screen (its %lld texts in their styles, its %lld images): "
                "%.1f ms (%.2fx the peer) beside the cold aim's limit %.1f ms: %s; ours over it: cold %.2fx\n",
                static_cast<long long>(SignInView::firstFrameTexts().size()),
                static_cast<long long>(SignInView::firstFrameImages().size()), platformSignIn.medianMs,
                platformSignIn.medianMs / peer.medianMs, 1.2 * peer.medianMs,
                qPrintable(within(1.2 * peer.medianMs, platformSignIn.medianMs)), cold.medianMs / platformSignIn.medianMs);
    // What the platform must do to show the dashboard, beside the warm aim's
    // limit.
    std::printf("  the platform's floor of the dashboard (%s; the user's session and document read, the icon font "
                "read, its first frame in plain Qt widgets): %.1f ms (%.2fx the floor) beside the warm aim's limit "
                "%.1f ms: %s; ours over it: warm %.2fx\n",
                qPrintable(sameForTheDashboard), platformDashboard.medianMs, platformDashboard.medianMs / floor.medianMs,
                1.2 * floor.medianMs, qPrintable(within(1.2 * floor.medianMs, platformDashboard.medianMs)),
                warm.medianMs / platformDashboard.medianMs);
    // Where the warm start's time over that floor goes: before main (the
    // process, the program's and its libraries' loading, relocation and static
    // initialisers) or from main to the frame.
    // The warm start's time over a floor's, split at main.
    const auto splitOver = [&warm](const Summary& floorSummary) {
        return QStringLiteral("%1 ms before main, %2 ms from main")
            .arg(QString::asprintf("%+.1f", warm.beforeMainMs - floorSummary.beforeMainMs),
                 QString::asprintf("%+.1f", warm.fromMainMs - floorSummary.fromMainMs));
    };
    std::printf("  before main and from main to the frame (medians): warm %.1f + %.1f ms, the platform's floor of the "
                "dashboard %.1f + %.1f ms; ours over it: %s\n",
                warm.beforeMainMs, warm.fromMainMs, platformDashboard.beforeMainMs, platformDashboard.fromMainMs,
                qPrintable(splitOver(platformDashboard)));
    // The same floor with all of the program's code loaded and none of it run:
    // what remains of the aim's limit for the program's own start once its code
    // is in the process.
    std::printf("  that floor carrying the program's code (%s; its objects loaded, relocated and statically "
                "initialised, none of its start run): %.1f ms (%.2fx the floor; %.1f + %.1f ms before and from "
                "main) beside the warm aim's limit %.1f ms: %s; ours over it: warm %.2fx (%s)\n",
                qPrintable(sameWithOurCode), programDashboard.medianMs, programDashboard.medianMs / floor.medianMs,
                programDashboard.beforeMainMs, programDashboard.fromMainMs, 1.2 * floor.medianMs,
                qPrintable(within(1.2 * floor.medianMs, programDashboard.medianMs)),
                warm.medianMs / programDashboard.medianMs, qPrintable(splitOver(programDashboard)));
    std::printf("  the floor, one window with the %lld text styles of the dashboard's first frame and nothing else: "
                "%.2fx the peer\n",
                static_cast<long long>(styles.size()), floor.medianMs / peer.medianMs);
    std::printf("  ratio ours / peer: cold %.2f, warm %.2f (time); peak memory cold %.2f, warm %.2f\n",
                cold.medianMs / peer.medianMs, warm.medianMs / peer.medianMs,
                double(cold.medianKb) / double(peer.medianKb), double(warm.medianKb) / double(peer.medianKb));
    std::printf("  aims: under 1000 ms to the first frame (cold %s, warm %s), under 150 MB (cold %s, warm %s)\n",
                cold.medianMs < 1000 ? "met" : "NOT met", warm.medianMs < 1000 ? "met" : "NOT met",
                cold.largestKb < 150 * 1024 ? "met" : "NOT met", warm.largestKb < 150 * 1024 ? "met" : "NOT met");
    if (!idleRounds)
        return true;
    const std::optional<Idle> coldIdle = printIdleRounds({&coldSide, &peerSide}, std::min(runs, 3));
    if (coldIdle) {
        // The frames after the first, over the time to the last of them.
        const long long frames = coldIdle->figures.value(QStringLiteral("frames"));
        const long long lastMs = coldIdle->figures.value(QStringLiteral("last"));
        const double perSecond = frames > 1 && lastMs > 0 ? double(frames - 1) * 1000.0 / double(lastMs) : 0.0;
        const qreal hertz = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->refreshRate() : 60.0;
        std::printf("  aim: the entrance paints at most at the display's %.0f Hz (%.1f frames a second: %s) and stops "
                    "when it ends (last frame %lld ms after the first, of %d idle: %s)\n",
                    hertz, perSecond, perSecond <= hertz + 0.5 ? "met" : "NOT met", lastMs, idleMs,
                    lastMs < idleMs - 1000 ? "met" : "NOT met");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    QList<std::shared_ptr<QTemporaryDir>> homes;
    const auto freshHome = [&homes] {
        homes << std::make_shared<QTemporaryDir>();
        return homes.last()->path();
    };
    QTemporaryDir warmHome;
    if (!prepareSignedInHome(warmHome.path()))
        return 1;
    if (!measurePlatform(runs, warmHome.path(), freshHome, true))
        return 1;
    VirtualDisplay display;
    if (!display.start()) {
        std::printf("Xvfb: not measured (it did not start)\n");
        return 0;
    }
    platform = Platform{"Xvfb", QStringLiteral("xcb"), display.display()};
    return measurePlatform(runs, warmHome.path(), freshHome, false) ? 0 : 1;
}
