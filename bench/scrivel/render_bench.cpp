// One editor frame (layout + paint of a 1600 x 1000 viewport, about 45 lines)
// of the editor's render box next to QPlainTextEdit holding the same text,
// at 100,000 and 1,000,000 lines, each scrolled to the same 20 random places
// and painted into an offscreen image. Loading the text is not timed; every
// place is a cold frame (nothing of it was laid out before); one frame at the
// middle of the file, not counted, first warms each side's font caches.
//
// Then the time from a key event delivered to the editor control to the end
// of the repaint it causes (the strip of the typed line, which is what both
// editors ask to repaint for a keystroke), typing into the middle of a
// 10,000- and a 100,000-line file, next to QPlainTextEdit doing the same.
// Each key figure is the median over three rounds in which the sides take
// turns to go first, printed with the load average.
//
// Last, the same key-to-repaint on a 1,000,000-line file through the
// application's editor host (which binds the file and reports edits to the
// IDE session) next to QPlainTextEdit holding the same file, and next to the
// bare control given the host's look, in the same run; and what one
// report of an edit costs there (the host hands the text over at most once
// per its report delay, never per keystroke).
//
// Then the same file through the host wired to the IDE session as the code
// pane wires it (the editor area's state, the session, the project folder on
// disk, the pane rebuilt on each change of the session): the UI thread's time
// of a burst of typing (its first keys hand the text over at once, the last
// hand-over comes when the session asks for it), and of one save of the file
// from its start to the rebuild after it (the write itself runs on a worker),
// over 100 rounds, each a burst and a save with the event loop running
// between them (so the editor's deferred work, such as the fold pass over
// the file, lands between bursts as it does while a person types): the
// mean, the 99th percentile and the largest of every figure.
//
//   QT_QPA_PLATFORM=offscreen bench_scrivel_render
//   (ORVANE_BENCH_KEYS_ONLY=1 runs the key figures alone,
//   ORVANE_BENCH_SESSION_ONLY=1 the host wired to the session alone)

#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_session_controller/ide_disk_file_writer.h"
#include "controller/ide_session_controller/ide_session_neighbours.h"
#include "kernels/text_store/editor_core_bridge.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/paragraph.h"
#include "services/scrivel/scroll.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_keymap.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "infra/settings/app_settings.h"
#include "main/app_main.h"
#include "view/project_editor_view/development_editor_app_neighbours.h"
#include "widgets/project_editor_view/development_editor_widget_state.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include "common/bench_figures.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int frameWidth = 1600;
constexpr int frameHeight = 1000;
constexpr int placeCount = 20;
constexpr int lineCounts[] = {100'000, 1'000'000};

using Clock = std::chrono::steady_clock;

QString sourceText(int lines)
{
    static const char* const shapes[] = {
        "  final value = compute(input, options: const Options(depth: 3));",
        "  if (value == null) return;",
        "",
        "class Widget%1 extends StatelessWidget {",
        "    return Padding(padding: const EdgeInsets.all(8), child: Text('row %1'));",
        "  }",
        "// A comment that explains the next block of code in some detail.",
    };
    QString text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        const QString shape = QString::fromLatin1(shapes[i % 7]);
        text += shape.contains(QLatin1String("%1")) ? shape.arg(i) : shape;
        if (i + 1 < lines)
            text += QLatin1Char('\n');
    }
    return text;
}

struct Figures {
    double meanMs = 0;
    double maxMs = 0;
    double p99Ms = 0; // the 99th percentile (nearest rank)
};

// The first frame is the warm-up.
Figures summarise(std::vector<double> ms)
{
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    const std::size_t rank = std::max<std::size_t>(1, std::size_t(std::ceil(0.99 * double(ms.size()))));
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()), ms.back(), ms[rank - 1]};
}

Figures runRenderBox(const QString& text, const std::vector<double>& fractions)
{
    ScrivelController controller;
    controller.setText(text);
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    ScrivelScrollPosition verticalPosition;
    ScrivelScrollPosition horizontalPosition;
    vertical.attach(&verticalPosition);
    horizontal.attach(&horizontalPosition);
    CodeFieldRenderer box(&controller, &vertical, &horizontal);
    LayoutConstraints constraints;
    constraints.maxHeight = frameHeight;
    QImage image(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (double fraction : fractions) {
        const auto start = Clock::now();
        const QSizeF size = box.performLayout(constraints);
        verticalPosition.applyDimensions(frameHeight, size.height() - frameHeight);
        horizontalPosition.applyDimensions(frameWidth, size.width() - frameWidth);
        verticalPosition.jumpTo(fraction * verticalPosition.maxScrollExtent());
        QPainter painter(&image);
        box.paint(painter, QPointF());
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summarise(ms);
}

// The peer as the editor is shown: the editor font, no wrapping, 1600 x 1000.
void showPlainTextEdit(QPlainTextEdit& edit, const QString& text)
{
    edit.setAttribute(Qt::WA_DontShowOnScreen);
    edit.setFont(ScrivelParagraph::editorFont());
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(frameWidth, frameHeight);
    edit.setPlainText(text);
    edit.show();
    QCoreApplication::processEvents();
}

Figures runPlainTextEdit(const QString& text, const std::vector<double>& fractions)
{
    QPlainTextEdit edit;
    showPlainTextEdit(edit, text);
    QImage image(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (double fraction : fractions) {
        const auto start = Clock::now();
        QScrollBar* bar = edit.verticalScrollBar();
        bar->setValue(int(fraction * bar->maximum()));
        edit.render(&image);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summarise(ms);
}

constexpr int keyLines = 100'000;
constexpr int hostKeyLines = 1'000'000;
constexpr int keyCount = 200;
constexpr int keyRounds = 3;

// One key press into the widget, then its repaint; the first key (laying the
// line out for the first time) is the warm-up.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct KeyFigures {
    Figures wall;
    Figures cpu;
};

// The heading of a key-to-repaint table for a file of `lines` lines.
void printKeyHeading(int lines)
{
    std::printf("\nkey event to end of repaint, %d keys into line %d of %d, median over %d rounds of the mean (max); "
                "load %s\n",
        keyCount, lines / 2, lines, keyRounds, qPrintable(loadAverages()));
}

// Ours beside a peer, wall and thread CPU: the means (the largest) and their ratio.
void printKeyFigures(const char* oursLabel, const KeyFigures& ours, const char* peerLabel, const KeyFigures& peer)
{
    std::printf("%10s  %22s  %22s  %8s\n", "", oursLabel, peerLabel, "ratio");
    std::printf("%10s  %12.3f (%7.3f)  %12.3f (%7.3f)  %8.2f\n", "wall", ours.wall.meanMs, ours.wall.maxMs,
        peer.wall.meanMs, peer.wall.maxMs, ours.wall.meanMs / peer.wall.meanMs);
    std::printf("%10s  %12.3f (%7.3f)  %12.3f (%7.3f)  %8.2f\n", "thread CPU", ours.cpu.meanMs, ours.cpu.maxMs,
        peer.cpu.meanMs, peer.cpu.maxMs, ours.cpu.meanMs / peer.cpu.meanMs);
    std::fflush(stdout);
}

// Each figure's median over the rounds.
KeyFigures medianOf(const std::vector<KeyFigures>& rounds)
{
    const auto of = [&rounds](double (*pick)(const KeyFigures&)) {
        std::vector<double> values;
        for (const KeyFigures& round : rounds)
            values.push_back(pick(round));
        return median(values);
    };
    return {{of([](const KeyFigures& f) { return f.wall.meanMs; }), of([](const KeyFigures& f) { return f.wall.maxMs; })},
        {of([](const KeyFigures& f) { return f.cpu.meanMs; }), of([](const KeyFigures& f) { return f.cpu.maxMs; })}};
}

// keyRounds rounds of every side, each round starting with the next side;
// the medians of each side, in the order given.
std::vector<KeyFigures> alternatingRounds(const std::vector<std::function<KeyFigures()>>& sides)
{
    std::vector<std::vector<KeyFigures>> rounds(sides.size());
    for (int round = 0; round < keyRounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (std::size_t(round) + i) % sides.size();
            rounds[side].push_back(sides[side]());
        }
    }
    std::vector<KeyFigures> medians;
    for (const std::vector<KeyFigures>& side : rounds)
        medians.push_back(medianOf(side));
    return medians;
}

// Wall time and the UI thread's CPU time (the latter is what other work on
// a busy machine does not inflate).
template <typename Repaint>
KeyFigures typeKeys(QWidget* target, Repaint repaint)
{
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = 0; i <= keyCount; ++i) {
        const QString text = QString(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        QCoreApplication::sendEvent(target, &press);
        repaint();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    return {summarise(ms), summarise(cpu)};
}

// The repaint a keystroke asks for: the strip of its line.
std::function<void()> caretStripRepaint(Scrivel& control)
{
    CodeFieldRenderer* box = control.renderer();
    CustomViewport* viewport = control.viewport();
    return [box, viewport] {
        const double top = CodeFieldRenderer::Testing(*box).getCaretInfo().offset.y() - viewport->verticalPosition()->pixels();
        viewport->repaint(QRect(0, int(top) - 1, viewport->width(), int(box->lineHeight()) + 3));
    };
}

// What the editor host gives its control to look like (theme, font, gutter,
// guides and the ruler of a Dart file), so that a bare control with this look
// does the same painting and the comparison shows what the host adds.
void applyHostLook(ScrivelParameters& p)
{
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    p.editorTheme = ScrivEditorThemeMapper::editorTheme(palette);
    p.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    p.scrollbarDecoration = ScrivEditorThemeMapper::scrollbarDecoration(palette);
    p.selectionStyle = CodeSelectionStyle{palette.caretColor, 0x00000000u, palette.caretColor};
    p.gutterStyle.gutterWidth = 72;
    p.gutterStyle.backgroundColor = palette.gutterBackground;
    p.gutterStyle.lineNumberStyle.color = palette.lineNumberColor;
    p.gutterStyle.activeLineNumberColor = palette.activeLineNumberColor;
    p.definitionLinkStyle.color = palette.functionColor;
    p.enableFolding = true;
    p.enableGuideLines = true;
    p.columnRulerColumns = {80};
}

KeyFigures keyToRepaintControl(const QString& text, int lines = keyLines, bool hostLook = false)
{
    ScrivelController controller;
    controller.setText(text);
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    ScrivelParameters p;
    p.controller = &controller;
    p.editorTheme.insert(QStringLiteral("root"), EditorTextStyle{0xFF222222u, 0xFFFFFFFFu});
    if (hostLook)
        applyHostLook(p);
    p.language = HighlightGrammar::dart();
    p.languageId = QStringLiteral("dart");
    p.verticalScrollController = &vertical;
    p.horizontalScrollController = &horizontal;
    p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
    Scrivel control(p);
    control.setAttribute(Qt::WA_DontShowOnScreen);
    control.resize(frameWidth, frameHeight);
    control.show();
    QCoreApplication::processEvents();
    const qint64 line = lines / 2;
    controller.setSelection(TextSelection::collapsed(ScalarOffset(controller.document().getLineStartOffset(line) + 6)));
    control.viewport()->repaint();
    return typeKeys(&control, caretStripRepaint(control));
}

struct HostFigures {
    KeyFigures keys;
    Figures report;
    int reports = 0;
};

// The editor host as the code pane uses it: bound to a project file, with a
// report callback that takes the text as the session does.
HostFigures keyToRepaintHost(const QString& text, int lines)
{
    QTemporaryDir project;
    QFile file(project.filePath(QStringLiteral("bench.dart")));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.close(); // the host checks that the file exists; the text comes from the caller
    OrvaneScrivEditorWidget host{editorAppControllers()};
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.setAbsolutePathResolver(
        [&project](const QString& path) -> std::optional<QString> { return project.filePath(path); });
    HostFigures figures;
    TextSnapshot reported;
    host.update(QStringLiteral("bench.dart"), text, CodeEditorThemeId::orvane,
        [&figures, &reported](const TextSnapshot& snapshot, const QString&) {
            ++figures.reports;
            reported = snapshot;
        },
        false);
    // As in the editor pane: typing after a burst's first key only restarts
    // the save's timer.
    host.setTypingHandler([](const QString&) {});
    host.resize(frameWidth, frameHeight);
    host.show();
    for (int i = 0; i < 100 && host.isBinding(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    ScrivelController& controller = *host.controller();
    controller.setSelection(TextSelection::collapsed(ScalarOffset(controller.document().getLineStartOffset(lines / 2) + 6)));
    Scrivel& control = *host.control();
    control.viewport()->repaint();
    figures.keys = typeKeys(&control, caretStripRepaint(control));

    // One report: two keystrokes (the first opens a burst), then the
    // hand-over the session asks for when it saves.
    std::vector<double> ms;
    for (int i = 0; i <= 10; ++i) {
        for (int key = 0; key < 2; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
            QCoreApplication::sendEvent(&control, &press);
        }
        const auto start = Clock::now();
        host.reportPendingEdit();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    figures.report = summarise(ms);
    if (reported.size() <= text.size())
        std::abort(); // the reports must have carried the typed text
    return figures;
}

// The project folder on disk as the session asks about it.
class BenchProjectFiles final : public IdeProjectFiles {
public:
    QString openProjectId() override { return {}; }
    QString signedInUserId() override { return {}; }
    std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList&, const QString&) override
    {
        return path;
    }
    QStringList cachedDiskPaths(int, const QString&) override { return {}; }
    void invalidateDiskReadCache(const QString&) override {}
    bool projectFileExists(const QString& root, const QString& path) override
    {
        return QFileInfo(root + QLatin1Char('/') + path).isFile();
    }
    bool externalFileExists(const QString& path) override { return QFileInfo(path).isFile(); }
    std::optional<QString> readProjectFile(const QString& root, const QString& path) override
    {
        QFile file(root + QLatin1Char('/') + path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    FileFingerprint projectFileFingerprint(const QString& root, const QString& path) override
    {
        return FileFingerprint::of(root + QLatin1Char('/') + path);
    }
};

// A project the user may edit (the application asks its lock controller,
// which this program has not); the session writes with the application's
// own writer.
class BenchEditorProject final : public DevelopmentEditorProject {
public:
    bool canEditCurrentProject() override { return true; }
};

constexpr int sessionRounds = 100;

struct SessionFigures {
    Figures firstKeyCpu;
    Figures secondKeyCpu;
    Figures burstCpu;
    Figures handOverCpu;
    Figures handOverWall;
    Figures saveCpu;
    Figures saveWall;
};

SessionFigures sessionHandOverAndSave(const QString& text, int lines)
{
    const QString path = QStringLiteral("bench.dart");
    QTemporaryDir project;
    QFile file(project.filePath(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        std::abort();
    file.close();
    ControllerIdeSession::Dependencies deps;
    deps.projectFiles = std::make_shared<BenchProjectFiles>();
    deps.writer = std::make_shared<IdeDiskFileWriter>();
    ControllerIdeSession session(deps);
    session.setLastExportPath(project.path(), false);
    session.openFileInEditor(path);
    DevelopmentEditorWidgetState state(session, {std::make_shared<BenchEditorProject>(), nullptr});
    // The first read of a large file runs on a worker behind a placeholder.
    TextSnapshot content = state.resolveEditorContent(state.currentRevisionKey(), {}, false, path);
    while (state.isLoadingContent(path))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    content = state.resolveEditorContent(state.currentRevisionKey(), {}, false, path);
    if (content.size() != text.size())
        std::abort();

    OrvaneScrivEditorWidget host{editorAppControllers()};
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.setAbsolutePathResolver(
        [&project](const QString& editorPath) -> std::optional<QString> { return project.filePath(editorPath); });
    const auto onChanged = [&state](const TextSnapshot& changed, const QString& changedPath) {
        state.onCodeChanged(changed, changedPath);
    };
    host.update(path, content, CodeEditorThemeId::orvane, onChanged, false);
    host.setTypingHandler([&session](const QString& typed) { session.noteEditorTyping(typed); });
    host.resize(frameWidth, frameHeight);
    host.show();
    for (int i = 0; i < 100 && host.isBinding(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    // The pane: every change of the session rebuilds it, handing the host the
    // text it resolves for the file.
    QObject::connect(&session, &ControllerIdeSession::changed, &host, [&] {
        host.update(path, state.resolveEditorContent(state.currentRevisionKey(), {}, false, path),
            CodeEditorThemeId::orvane, onChanged, false);
    });
    ScrivelController& controller = *host.controller();
    controller.setSelection(TextSelection::collapsed(ScalarOffset(controller.document().getLineStartOffset(lines / 2) + 6)));
    Scrivel& control = *host.control();
    const auto typeKey = [&control] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QCoreApplication::sendEvent(&control, &press);
    };
    // The repaints and the editor's own follow-up work of the typing run
    // before a save is timed (well inside the save's delay), so that its
    // figure is the save's.
    const auto settle = [] {
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };

    SessionFigures figures;
    std::vector<double> firstKeyCpu, secondKeyCpu, burstCpu, handOverCpu, handOverWall, saveCpu, saveWall;
    for (int round = 0; round <= sessionRounds; ++round) {
        // A burst of five keys: its first key hands the text over at once
        // (the file becomes dirty and the pane rebuilds, which closes the
        // burst), so does the second; the others wait for the report the
        // session asks for.
        const double burstStart = threadCpuMs();
        double cpuStart = burstStart;
        typeKey();
        firstKeyCpu.push_back(threadCpuMs() - cpuStart);
        cpuStart = threadCpuMs();
        typeKey();
        secondKeyCpu.push_back(threadCpuMs() - cpuStart);
        for (int key = 0; key < 3; ++key)
            typeKey();
        auto start = Clock::now();
        cpuStart = threadCpuMs();
        host.reportPendingEdit();
        handOverCpu.push_back(threadCpuMs() - cpuStart);
        handOverWall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        burstCpu.push_back(threadCpuMs() - burstStart);
        if (!session.isPathDirty(path))
            std::abort();
        settle();

        // The save, until the pane has been rebuilt after it and any read it
        // started has arrived.
        start = Clock::now();
        cpuStart = threadCpuMs();
        QCoro::waitFor(session.flushPendingDiskSaveForPath(path));
        while (state.isLoadingContent(path))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        saveCpu.push_back(threadCpuMs() - cpuStart);
        saveWall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        settle();
        if (session.isPathDirty(path) || host.text().size() <= text.size())
            std::abort(); // saved, and the editor still shows the typing
    }
    QFile saved(project.filePath(path));
    if (!saved.open(QIODevice::ReadOnly) || QString::fromUtf8(saved.readAll()) != host.text())
        std::abort();
    figures.firstKeyCpu = summarise(firstKeyCpu);
    figures.secondKeyCpu = summarise(secondKeyCpu);
    figures.burstCpu = summarise(burstCpu);
    figures.handOverCpu = summarise(handOverCpu);
    figures.handOverWall = summarise(handOverWall);
    figures.saveCpu = summarise(saveCpu);
    figures.saveWall = summarise(saveWall);
    return figures;
}

KeyFigures keyToRepaintPlainTextEdit(const QString& text, int lines = keyLines)
{
    QPlainTextEdit edit;
    showPlainTextEdit(edit, text);
    QTextCursor cursor(edit.document()->findBlockByNumber(lines / 2));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 6);
    edit.setTextCursor(cursor);
    edit.centerCursor();
    edit.viewport()->repaint();
    return typeKeys(&edit, [&edit] {
        const QRect caret = edit.cursorRect();
        edit.viewport()->repaint(QRect(0, caret.top() - 1, edit.viewport()->width(), caret.height() + 3));
    });
}

void printSession(const SessionFigures& session)
{
    std::printf("\nthe host wired to the IDE session, %d lines, mean / p99 / max over %d rounds; load %s\n",
        hostKeyLines, sessionRounds, qPrintable(loadAverages()));
    std::printf("%48s  %26s  %26s\n", "", "UI thread CPU ms", "wall ms");
    const auto row = [](const char* label, const Figures& cpu, const Figures* wall) {
        std::printf("%48s  %8.3f / %7.3f / %7.3f", label, cpu.meanMs, cpu.p99Ms, cpu.maxMs);
        if (wall)
            std::printf("  %8.3f / %7.3f / %7.3f", wall->meanMs, wall->p99Ms, wall->maxMs);
        std::printf("\n");
    };
    row("a burst's first key (edit, hand-over, rebuild)", session.firstKeyCpu, nullptr);
    row("its second key (edit, hand-over)", session.secondKeyCpu, nullptr);
    row("a typing burst: the hand-over to the session", session.handOverCpu, &session.handOverWall);
    row("the whole burst: five keys and the hand-over", session.burstCpu, nullptr);
    row("a save: start to the pane rebuilt after it", session.saveCpu, &session.saveWall);
    std::printf("every burst within 8 ms of the UI thread: %s (largest %.3f ms)\n",
        session.burstCpu.maxMs <= 8.0 ? "yes" : "no", session.burstCpu.maxMs);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The editor host reads the application's settings: they live in a
    // folder of this run.
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    AppSettings::reload();
    AppMain::installProviders();
    EditorCoreBridge::init().waitForFinished();

    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> place(0.0, 1.0);
    std::vector<double> fractions(placeCount);
    for (double& fraction : fractions)
        fraction = place(random);
    fractions.insert(fractions.begin(), 0.5);

    const bool sessionOnly = qEnvironmentVariableIsSet("ORVANE_BENCH_SESSION_ONLY");
    const bool framesToo = !sessionOnly && !qEnvironmentVariableIsSet("ORVANE_BENCH_KEYS_ONLY");
    if (framesToo) {
        std::printf("frame = layout + paint of %dx%d, mean (max) over %d random places\n", frameWidth, frameHeight,
            placeCount);
        std::printf("%10s  %22s  %22s  %8s\n", "lines", "render box ms", "QPlainTextEdit ms", "ratio");
    }
    for (int lines : lineCounts) {
        if (!framesToo)
            break;
        const QString text = sourceText(lines);
        const Figures ours = runRenderBox(text, fractions);
        const Figures peer = runPlainTextEdit(text, fractions);
        std::printf("%10d  %12.3f (%7.3f)  %12.3f (%7.3f)  %8.2f\n", lines, ours.meanMs, ours.maxMs, peer.meanMs,
            peer.maxMs, ours.meanMs / peer.meanMs);
        std::fflush(stdout);
    }

    for (const int lines : {10'000, keyLines}) {
        if (sessionOnly)
            break;
        const QString text = sourceText(lines);
        const std::vector<KeyFigures> sides = alternatingRounds(
            {[&] { return keyToRepaintControl(text, lines); }, [&] { return keyToRepaintPlainTextEdit(text, lines); }});
        const KeyFigures& ours = sides[0];
        const KeyFigures& peer = sides[1];
        printKeyHeading(lines);
        printKeyFigures("editor control ms", ours, "QPlainTextEdit ms", peer);
    }

    const QString large = sourceText(hostKeyLines);
    if (sessionOnly) {
        printSession(sessionHandOverAndSave(large, hostKeyLines));
        return 0;
    }
    std::vector<double> reportMeans;
    std::vector<double> reportMaxes;
    const std::vector<KeyFigures> sides = alternatingRounds({
        [&] {
            const HostFigures host = keyToRepaintHost(large, hostKeyLines);
            reportMeans.push_back(host.report.meanMs);
            reportMaxes.push_back(host.report.maxMs);
            return host.keys;
        },
        [&] { return keyToRepaintPlainTextEdit(large, hostKeyLines); },
        [&] { return keyToRepaintControl(large, hostKeyLines, true); },
    });
    const KeyFigures& host = sides[0];
    const KeyFigures& plainLarge = sides[1];
    const KeyFigures& bare = sides[2];
    printKeyHeading(hostKeyLines);
    printKeyFigures("editor host ms", host, "QPlainTextEdit ms", plainLarge);
    printKeyFigures("editor host ms", host, "bare control ms (same look)", bare);
    std::printf("one hand-over of the text to the session (once per burst of typing, and per save): %.3f ms mean "
                "(%.3f max)\n",
        median(reportMeans), median(reportMaxes));
    std::fflush(stdout);

    printSession(sessionHandOverAndSave(large, hostKeyLines));
    return 0;
}
