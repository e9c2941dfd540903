// Find in files as the editor runs it (the query to the sorted list of
// matches, rg started, its output read and parsed) over a generated tree of
// 100,000 searched files (with node_modules, build and .git folders it skips),
// beside rg run directly with the same arguments on the same tree. Both are
// warmed once, then timed in alternating order; the medians and their ratio
// are printed. The two must find the same matches.
//
//   bench_find_in_files [ROUNDS]   (default 7)

#include "common/bench_figures.h"
#include "common/scale_project.h"

#include "services/ide/find_in_files_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

constexpr int searchedFiles = 100000;
constexpr int matchEvery = 250; // 400 files hold the query, under the list's 500
const QString query = QStringLiteral("needleToken42");

void generate(const QString& root)
{
    if (!scale_project::generate(root, QStringLiteral("src"), searchedFiles, matchEvery, query.toUtf8()))
        std::fprintf(stderr, "cannot write the tree\n");
    // Skipped by both: every one of these holds the query.
    for (const QString& skipped : {QStringLiteral("node_modules/pkg"), QStringLiteral("build/out"),
                                   QStringLiteral(".git/objects")}) {
        const QString dir = root + QLatin1Char('/') + skipped;
        QDir().mkpath(dir);
        for (int i = 0; i < 1000; ++i)
            scale_project::writeFile(QStringLiteral("%1/skipped_%2.ts").arg(dir).arg(i),
                                     scale_project::sourceBody(i, true, query.toUtf8()));
    }
}

// The matches as "path:line:column", for comparing the two outputs.
using Found = QSet<QString>;

Found ours(const QString& root, double* ms)
{
    QElapsedTimer timer;
    timer.start();
    auto searching = FindInFilesHelper::search(root, query);
    const QList<FindInFilesMatchModel> matches = QCoro::waitFor(searching);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    Found found;
    for (const FindInFilesMatchModel& match : matches)
        found.insert(QStringLiteral("%1:%2:%3").arg(match.path).arg(match.line).arg(match.column));
    return found;
}

Found peer(const QString& rg, const QString& root, double* ms)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setWorkingDirectory(root);
    process.start(rg, FindInFilesHelper::ripgrepArguments(query, root));
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    *ms = double(timer.nsecsElapsed()) / 1e6;
    Found found;
    const QString prefix = root + QLatin1Char('/');
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 4)
            continue;
        QString path = QString::fromUtf8(parts[0]);
        if (path.startsWith(prefix))
            path = path.mid(prefix.size());
        found.insert(QStringLiteral("%1:%2:%3").arg(path, QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])));
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own folders below a temporary home, never the user's.
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty()) {
        std::fprintf(stderr, "rg is not on the PATH\n");
        return 2;
    }
    QTemporaryDir tree;
    std::fprintf(stderr, "generating %d files in %s\n", searchedFiles, qPrintable(tree.path()));
    generate(tree.path());

    double ms = 0;
    const Found ourFound = ours(tree.path(), &ms); // warm: the page cache and rg's resolution
    const Found peerFound = peer(rg, tree.path(), &ms);
    if (ourFound != peerFound || ourFound.size() != searchedFiles / matchEvery) {
        std::fprintf(stderr, "the outputs differ: ours %lld matches, rg %lld\n", qlonglong(ourFound.size()),
                     qlonglong(peerFound.size()));
        return 1;
    }
    std::vector<double> ourTimes;
    std::vector<double> peerTimes;
    for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            ours(tree.path(), &a);
            peer(rg, tree.path(), &b);
        } else {
            peer(rg, tree.path(), &b);
            ours(tree.path(), &a);
        }
        ourTimes.push_back(a);
        peerTimes.push_back(b);
        std::printf("round %d: ours %.1f ms, rg %.1f ms\n", round + 1, a, b);
    }
    const double ourMedian = median(ourTimes);
    const double peerMedian = median(peerTimes);
    std::printf("find in files, %d files, %lld matches, median of %d rounds: ours %.1f ms, rg %.1f ms, ratio %.2f "
                "(aim under 1.2)\n",
                searchedFiles, qlonglong(ourFound.size()), rounds, ourMedian, peerMedian, ourMedian / peerMedian);
    return 0;
}
