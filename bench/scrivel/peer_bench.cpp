// The application's editor host next to a Qt 5 text-editor component
// (KTextEditor, Debian's package, built into a harness of its own by
// bench/scrivel/run-peer.sh) on the same files in the same run: a
// 1,000,000-line source file (about 60 MB) and a 100 MB file of 4,000-character
// lines. Each side runs in a process of its own per file, so that its memory
// and its first frame are its own; the sides take turns to go first.
//
// Per side: the file to its first painted frame (1600 x 1000); the resident
// memory it added per MB of text, once its deferred work had a second to
// run; and on the 1,000,000-line file: 200 keys typed at line 500,000 (key
// event to the end of its repaint), 100 scroll frames of 3 lines from there,
// find all and replace all of the word "total" (one line in eight has it),
// the undo of that replacement, and the undo of 10,000 single edits at lines
// spread over the file, one step at a time, as far as each history reaches
// (this side's keeps 1,000 steps: it makes 1,000 edits, and the per-step
// figures compare).
//
//   bench/scrivel/run-peer.sh [--rounds N]     installs and builds the peer,
//                                              then runs this
//   bench_scrivel_peer --peer HARNESS [--rounds N]
//   bench_scrivel_peer --ours FILE open|full   this program's side alone
//
// Figures are medians over the rounds (1 unless asked; the undo of 10,000
// single edits takes the peer minutes), wall time, printed with the load.

#include "common/bench_figures.h"
#include "scrivel/peer/harness_steps.h"

#include "infra/settings/app_settings.h"
#include "kernels/text_store/editor_core_bridge.h"
#include "main/app_main.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/project/project_workspace_helper.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/paragraph.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/undo_redo.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/code_area.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The same steps as the peer's harness (bench/scrivel/peer/peer_harness.cpp).
using namespace harness_steps;
const auto word = QStringLiteral("total");
const auto replacement = QStringLiteral("amount");

constexpr int sourceLines = 1'000'000;
constexpr qint64 longFileBytes = 100'000'000;
constexpr int longLineLength = 4'000;

[[noreturn]] void fail(const char* what)
{
    failAs("bench_scrivel_peer", what);
}

// --- the files ---------------------------------------------------------------

// Dart-like lines of about 59 characters; every eighth holds the word.
const char* const shapes[] = {
    "  final value = compute(input, options: const Options(depth: 3));",
    "  if (value == null || value.isEmpty) return const SizedBox.shrink();",
    "",
    "class Widget%1 extends StatelessWidget with DiagnosticableTreeMixin {",
    "    return Padding(padding: const EdgeInsets.all(8), child: Text('row %1'));",
    "  }",
    "// A comment that explains the next block of code in some detail, here.",
    "  final total = items.fold(0, (sum, item) => sum + item.count * 2);",
};

QByteArray shapeLine(int i)
{
    const std::string shape = shapes[i % 8];
    const std::size_t at = shape.find("%1");
    if (at == std::string::npos)
        return QByteArray::fromStdString(shape);
    return QByteArray::fromStdString(shape.substr(0, at) + std::to_string(i) + shape.substr(at + 2));
}

void writeSourceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the source file");
    QByteArray chunk;
    for (int i = 0; i < sourceLines; ++i) {
        chunk += shapeLine(i);
        if (i + 1 < sourceLines)
            chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

// Lines of exactly longLineLength characters, each the shapes run together
// as minified code is.
void writeLongLineFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the long-line file");
    qint64 written = 0;
    int shape = 0;
    while (written < longFileBytes) {
        QByteArray line;
        while (line.size() < longLineLength) {
            line += shapeLine(shape++).trimmed();
            line += ' ';
        }
        line.truncate(longLineLength);
        line += '\n';
        written += file.write(line);
    }
}

// --- this program's side -------------------------------------------------------

int runOurs(const QString& path, bool full)
{
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    int argc = 1;
    char name[] = "bench_scrivel_peer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    AppSettings::reload();
    AppMain::installProviders();
    EditorCoreBridge::init().waitForFinished();
    const QFileInfo info(path);
    const QString root = info.absolutePath();
    const QString relative = info.fileName();
    settleFor(100);
    const double residentBefore = residentMiB();

    // The file to its first painted frame: the program's read of a large
    // project file (the code pane's background read, into a snapshot the
    // editor shares), then the editor host as the code pane makes it.
    const auto openStart = Clock::now();
    const std::optional<TextSnapshot> text = ProjectWorkspaceHelper::readFileSnapshotSync(root, relative);
    if (!text)
        fail("the file did not open");
    auto host = std::make_unique<OrvaneScrivEditorWidget>(editorAppControllers());
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setAbsolutePathResolver(
        [root](const QString& file) -> std::optional<QString> { return root + QLatin1Char('/') + file; });
    host->update(relative, *text, CodeEditorThemeId::orvane, [](const TextSnapshot&, const QString&) {}, false);
    host->resize(frameWidth, frameHeight);
    host->show();
    QCoreApplication::processEvents();
    host->repaint();
    figure("open_ms", msSince(openStart));
    if (!host->controller() || !host->control())
        fail("the host shows no editor");
    ScrivelController& controller = *host->controller();
    settleFor(1000);
    for (int i = 0; i < 500 && host->isBinding(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    figure("resident_before_mib", residentBefore);
    figure("resident_after_mib", residentMiB());
    figure("lines", double(controller.document().lineCount()));
    if (!full)
        return 0;
    if (controller.document().lineCount() <= keyLine)
        fail("the full run needs more than 500,000 lines");

    Scrivel& control = *host->control();
    CodeFieldRenderer& box = *control.renderer();
    CustomViewport& viewport = *control.viewport();
    ScrivelScrollPosition& vertical = *viewport.verticalPosition();
    const double lineHeight = box.lineHeight();

    // Scroll frames: 3 lines a frame from line 500,000, each repainted whole.
    vertical.jumpTo(double(keyLine - 10) * lineHeight);
    settleFor(50);
    host->repaint();
    std::vector<double> scrollMs;
    for (int i = 0; i <= scrollSteps; ++i) {
        const double next = double(keyLine - 10 + (i + 1) * scrollLines) * lineHeight;
        const auto start = Clock::now();
        vertical.jumpTo(next);
        QCoreApplication::processEvents();
        host->repaint();
        scrollMs.push_back(msSince(start));
    }
    if (vertical.pixels() <= double(keyLine) * lineHeight)
        fail("the view did not scroll");
    figures("scroll", scrollMs);

    // Keys at line 500,000: the event, what it posts, and the repaint of the
    // strip of the typed line (which both editors ask for a keystroke).
    controller.setSelection(
        TextSelection::collapsed(ScalarOffset(controller.document().getLineStartOffset(keyLine).value() + keyColumn)));
    vertical.jumpTo(double(keyLine - 10) * lineHeight);
    settleFor(50);
    host->repaint();
    std::vector<double> keyMs;
    for (int i = 0; i <= keyCount; ++i) {
        const QString typed(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, typed);
        const auto start = Clock::now();
        QCoreApplication::sendEvent(&control, &press);
        QCoreApplication::processEvents();
        const double top = CodeFieldRenderer::Testing(box).getCaretInfo().offset.y() - vertical.pixels();
        if (top < 0 || top > viewport.height())
            fail("the typed line is not in view");
        viewport.repaint(QRect(0, int(top) - 1, viewport.width(), int(lineHeight) + 3));
        keyMs.push_back(msSince(start));
    }
    if (controller.document().getLineText(keyLine).size() < keyCount)
        fail("the keys did not reach the document");
    figures("key", keyMs);
    settleFor(50);

    // Find all: the file's search, its matches highlighted in the view.
    FindController find(&controller);
    find.setActive(true);
    settleFor(50);
    auto start = Clock::now();
    find.find(word, false);
    QCoreApplication::processEvents();
    host->repaint();
    figure("find_all_ms", msSince(start));
    figure("matches", double(find.matches().size()));
    find.setActive(false);
    settleFor(50);

    // Replace all, as one step of the history, from the last match back.
    UndoRedoController* history = controller.document().undoController();
    if (!history)
        fail("the host gave the document no history");
    const qint64 lengthBefore = controller.document().end().value();
    start = Clock::now();
    find.setActive(true);
    find.find(word, false);
    const QList<FindMatch> targets = find.matches();
    find.setActive(false);
    QList<ScrivelController::RangeEdit> edits;
    edits.reserve(targets.size());
    for (auto it = targets.crbegin(); it != targets.crend(); ++it)
        edits.append({ScalarOffset(it->start), ScalarOffset(it->end), replacement});
    controller.replaceRanges(std::move(edits));
    QCoreApplication::processEvents();
    host->repaint();
    figure("replace_all_ms", msSince(start));
    figure("replaced", double(targets.size()));
    if (controller.document().text().contains(word))
        fail("the replacement left matches");

    // Its undo.
    start = Clock::now();
    history->undo();
    QCoreApplication::processEvents();
    host->repaint();
    figure("undo_replace_all_ms", msSince(start));
    if (controller.document().end().value() != lengthBefore)
        fail("the undo did not restore the text");
    settleFor(50);

    // Single edits at lines spread over the file, each a step of its own
    // (the caret moves to each place first, as a person's click does), then
    // undone one step at a time, as far as the history reaches. The history
    // keeps its last 1,000 steps, so this side makes only those: the 9,000
    // before them would be dropped by the cap.
    const qint64 lines = controller.document().lineCount();
    const int spread = int(std::min<qsizetype>(spreadEdits, UndoRedoController::historyLimit));
    figure("spread_edits", spread);
    for (int i = 0; i < spread; ++i) {
        const ScalarOffset at = controller.document().getLineStartOffset((qint64(i) * 7919) % lines);
        controller.setSelection(TextSelection::collapsed(at));
        controller.replaceRange(at, at, QStringLiteral("x"));
    }
    settleFor(50);
    int steps = 0;
    start = Clock::now();
    while (steps < spreadEdits && history->canUndo()) {
        history->undo();
        ++steps;
    }
    QCoreApplication::processEvents();
    host->repaint();
    figure("undo_spread_ms", msSince(start));
    figure("undo_spread_steps", steps);
    figure("undo_spread_restored", controller.document().end().value() == lengthBefore ? 1 : 0);
    return 0;
}

// --- the comparison ----------------------------------------------------------------

using Figures = QMap<QString, double>;

Figures runChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, arguments);
    if (!child.waitForStarted(30'000))
        fail(qPrintable(QStringLiteral("cannot start ") + program));
    child.waitForFinished(-1);
    const QByteArray errors = child.readAllStandardError();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", errors.constData());
        fail(qPrintable(program + QStringLiteral(" failed")));
    }
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "figure")
            figures.insert(QString::fromLatin1(parts[1]), parts[2].toDouble());
        else if (parts.size() >= 2 && parts[0] == "mode")
            std::printf("  (the peer highlights the file as %s)\n", line.mid(5).trimmed().constData());
    }
    return figures;
}

// The median of every figure over the rounds.
Figures medians(const QList<Figures>& rounds)
{
    Figures out;
    for (const QString& key : rounds.first().keys()) {
        std::vector<double> values;
        for (const Figures& round : rounds)
            values.push_back(round.value(key));
        out.insert(key, median(values));
    }
    return out;
}

void row(const char* label, double ours, double peer, const char* unit)
{
    std::printf("%-48s %12.3f %12.3f %8.2f  %s\n", label, ours, peer, peer > 0 ? ours / peer : 0.0, unit);
}

int compare(const QString& peer, int rounds)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString source = dir.filePath(QStringLiteral("source.dart"));
    const QString longLines = dir.filePath(QStringLiteral("long_lines.dart"));
    writeSourceFile(source);
    writeLongLineFile(longLines);
    // Neither side reads a person's settings or leaves files behind.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"home", "config", "data", "cache", "runtime"})
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // The peer draws with the editor's font.
    const QFont font = ScrivelParagraph::editorFont();
    const QString family = QFontInfo(font).family();
    const int pixels = QFontInfo(font).pixelSize();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();

    const struct {
        QString path;
        const char* mode;
        const char* title;
    } files[] = {
        {source, "full", "1,000,000 lines of source"},
        {longLines, "open", "100 MB of 4,000-character lines"},
    };
    for (const auto& file : files) {
        const double megabytes = double(QFileInfo(file.path).size()) / 1e6;
        QList<Figures> oursRounds;
        QList<Figures> peerRounds;
        for (int round = 0; round < rounds; ++round) {
            const auto runOursSide = [&] {
                oursRounds.append(runChild(self, {QStringLiteral("--ours"), file.path, QString::fromLatin1(file.mode)},
                    environment));
            };
            const auto runPeerSide = [&] {
                peerRounds.append(runChild(peer,
                    {file.path, QString::fromLatin1(file.mode), family, QString::number(pixels)}, environment));
            };
            if (round % 2 == 0) {
                runOursSide();
                runPeerSide();
            } else {
                runPeerSide();
                runOursSide();
            }
        }
        const Figures ours = medians(oursRounds);
        const Figures other = medians(peerRounds);
        std::printf("\n%s (%.1f MB, %.0f lines), median over %d round(s); load %s\n", file.title, megabytes,
            ours.value(QStringLiteral("lines")), rounds, qPrintable(loadAverages()));
        std::printf("%-48s %12s %12s %8s\n", "", "editor host", "KTextEditor", "ratio");
        const auto both = [&](const char* label, const char* key, const char* unit) {
            row(label, ours.value(QString::fromLatin1(key)), other.value(QString::fromLatin1(key)), unit);
        };
        both("open to the first painted frame", "open_ms", "ms");
        const auto perMegabyte = [&](const Figures& f) {
            return (f.value(QStringLiteral("resident_after_mib")) - f.value(QStringLiteral("resident_before_mib")))
                / megabytes;
        };
        row("resident memory added per MB of text", perMegabyte(ours), perMegabyte(other), "MiB/MB");
        if (qstrcmp(file.mode, "full") != 0)
            continue;
        both("key to end of repaint at line 500,000: mean", "key_mean", "ms");
        both("  99th percentile", "key_p99", "ms");
        both("  largest", "key_max", "ms");
        both("scroll frame (3 lines): mean", "scroll_mean", "ms");
        both("  99th percentile", "scroll_p99", "ms");
        both("  largest", "scroll_max", "ms");
        both("find all \"total\"", "find_all_ms", "ms");
        both("  matches", "matches", "");
        both("replace all \"total\"", "replace_all_ms", "ms");
        both("undo of the replace-all (one step)", "undo_replace_all_ms", "ms");
        both("undo of single edits spread over the file", "undo_spread_ms", "ms");
        both("  edits made", "spread_edits", "");
        both("  steps undone (as far as the history held)", "undo_spread_steps", "");
        const auto perStep = [](const Figures& f) {
            const double steps = f.value(QStringLiteral("undo_spread_steps"));
            return steps > 0 ? f.value(QStringLiteral("undo_spread_ms")) / steps : 0.0;
        };
        row("  per step", perStep(ours), perStep(other), "ms");
        both("  text back as it was (1 yes, 0 no)", "undo_spread_restored", "");
        std::fflush(stdout);
    }
    std::printf("\nratio = editor host / KTextEditor (below 1: the editor host is ahead). The editor host's history "
                "keeps its last 1,000 steps (its floor for this figure), so it makes and undoes 1,000 single edits "
                "where the peer makes and undoes 10,000: compare per step.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 3 && args[0] == QLatin1String("--ours"))
        return runOurs(args[1], args[2] == QLatin1String("full"));
    const qsizetype peerAt = args.indexOf(QStringLiteral("--peer"));
    if (peerAt < 0 || peerAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_scrivel_peer --peer HARNESS [--rounds N] (bench/scrivel/run-peer.sh builds "
                             "the harness and runs this)\n       bench_scrivel_peer --ours FILE open|full\n");
        return 2;
    }
    const QString peer = args[peerAt + 1];
    if (!QFileInfo(peer).isExecutable())
        fail("the peer harness is missing: run bench/scrivel/run-peer.sh");
    const qsizetype roundsAt = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt >= 0 && roundsAt + 1 < args.size() ? std::max(1, args[roundsAt + 1].toInt()) : 1;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv); // the editor's font, and the children's processes
    return compare(peer, rounds);
}
