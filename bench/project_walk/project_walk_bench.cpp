// project_walk_bench generate DIR   - 100,000 files in 5,000 folders, plus a
//                                     node_modules of 50,000 files
// project_walk_bench walk DIR       - the project's file listing, once, each
//                                     path on a line of its own; the time from
//                                     the walk's start to its last line on stderr
// project_walk_bench cached DIR     - fills the read cache, then times reads of
//                                     the same revision
// project_walk_bench start DIR      - the program's own start and nothing else:
//                                     the floor of the walk's memory

#include "services/project/flutter_project_scaffold_helper.h"
#include "services/project/project_disk_read_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

void writeFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x\n");
}

void generate(const QString& root)
{
    for (int folder = 0; folder < 5000; ++folder) {
        const QString dir = QStringLiteral("%1/lib/group_%2/folder_%3").arg(root).arg(folder / 100).arg(folder);
        QDir().mkpath(dir);
        for (int file = 0; file < 20; ++file)
            writeFile(QStringLiteral("%1/file_%2.dart").arg(dir).arg(file));
    }
    for (int package = 0; package < 500; ++package) {
        const QString dir = QStringLiteral("%1/node_modules/pkg_%2/lib").arg(root).arg(package);
        QDir().mkpath(dir);
        for (int file = 0; file < 100; ++file)
            writeFile(QStringLiteral("%1/m_%2.js").arg(dir).arg(file));
    }
    writeFile(root + QStringLiteral("/pubspec.yaml"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s generate|walk|cached|start DIR\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("generate")) {
        generate(root);
        return 0;
    }
    if (mode == QLatin1String("walk")) {
        QElapsedTimer timer;
        timer.start();
        const QStringList paths = FlutterProjectScaffoldHelper::listDiskPathsSync(root);
        // Written in pieces, as rg writes its listing: the whole text at once
        // would be a second copy of the listing.
        QByteArray out;
        out.reserve(1 << 16);
        for (const QString& path : paths) {
            out += path.toUtf8();
            out += '\n';
            if (out.size() >= (1 << 16) - 4096) {
                std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
                out.clear();
            }
        }
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
        // The walk and its output without the program's own start (loading
        // its libraries), which the running application has long paid.
        std::fprintf(stderr, "in process %.4f s\n", double(timer.nsecsElapsed()) / 1e9);
        // What the listing itself holds: each path's block as the allocator
        // gave it, and the list's array. A walk that keeps the listing cannot
        // use less; rg writes each path and forgets it.
        std::size_t held = std::size_t(paths.capacity()) * sizeof(QString);
        for (const QString& path : paths)
            held += ::malloc_usable_size(const_cast<QString&>(path).data_ptr().d_ptr());
        std::fprintf(stderr, "listing held %.1f MB\n", double(held) / 1048576.0);
        // Everything is written: the listing needs no freeing, which at the
        // end of a process is time spent for nothing.
        std::fflush(stderr);
        std::_Exit(0);
    }
    if (mode == QLatin1String("start"))
        return 0;
    if (mode == QLatin1String("cached")) {
        const QStringList first = QCoro::waitFor(ProjectDiskReadCache::diskPaths(1, root));
        constexpr int reads = 1000;
        QElapsedTimer timer;
        timer.start();
        qsizetype total = 0;
        for (int i = 0; i < reads; ++i)
            total += QCoro::waitFor(ProjectDiskReadCache::diskPaths(1, root)).size();
        const double perRead = double(timer.nsecsElapsed()) / reads / 1e6;
        std::printf("cached read of %lld paths: %.4f ms per read (%lld total)\n", static_cast<long long>(first.size()),
                    perRead, static_cast<long long>(total));
        return 0;
    }
    return 2;
}
