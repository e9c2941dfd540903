// The peer of bench_scrivel_peer: Debian's Qt 5 text-editor component
// (KTextEditor::Document and its View) going through the steps the bench's
// own side goes through, in a process of its own, printing one
// "figure NAME VALUE" line per figure (milliseconds, MiB, counts):
//
//   scrivel_peer_harness FILE open|full FONT_FAMILY FONT_PIXELS
//
// open: the file to the first painted frame of a 1600 x 1000 view, and the
// resident memory it added once its deferred work had a second to run. full, on a file of at least 500,001 lines, then:
// 200 keys typed at line 500,000 (key event to the end of its repaint), 100
// scroll frames of 3 lines each from there, find all and replace all of the
// word "total", the undo of that replacement, and the undo of 10,000 single
// edits at lines spread over the file.
//
// The view is set up as the editor shows a file: its font, no wrapping, no
// completion popup opening by itself while typing. Everything else is the
// component's default (its highlighting is picked by the file name).

#include "harness_steps.h"

#include <KTextEditor/Attribute>
#include <KTextEditor/ConfigInterface>
#include <KTextEditor/Document>
#include <KTextEditor/Editor>
#include <KTextEditor/MovingInterface>
#include <KTextEditor/MovingRange>
#include <KTextEditor/View>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace harness_steps;
const char* const word = "total";
const char* const replacement = "amount";

[[noreturn]] void fail(const char* what)
{
    failAs("scrivel_peer_harness", what);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Every match of the word, in document order.
QVector<KTextEditor::Range> findAll(KTextEditor::Document& doc)
{
    QVector<KTextEditor::Range> found;
    KTextEditor::Cursor from(0, 0);
    const KTextEditor::Cursor end = doc.documentEnd();
    const QString pattern = QString::fromLatin1(word);
    while (true) {
        const QVector<KTextEditor::Range> match = doc.searchText(KTextEditor::Range(from, end), pattern);
        if (match.isEmpty() || !match.first().isValid() || match.first().isEmpty())
            break;
        found.append(match.first());
        from = match.first().end();
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        fail("usage: scrivel_peer_harness FILE open|full FONT_FAMILY FONT_PIXELS");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool full = qstrcmp(argv[2], "full") == 0;
    QFont font(QString::fromLocal8Bit(argv[3]));
    font.setPixelSize(std::max(1, atoi(argv[4])));

    KTextEditor::Editor* editor = KTextEditor::Editor::instance();
    settle();
    const double residentBefore = residentMiB();

    // The file to its first painted frame.
    const auto openStart = Clock::now();
    std::unique_ptr<KTextEditor::Document> doc(editor->createDocument(nullptr));
    if (!doc->openUrl(QUrl::fromLocalFile(path)))
        fail("the file did not open");
    std::unique_ptr<KTextEditor::View> view(doc->createView(nullptr));
    if (auto* config = qobject_cast<KTextEditor::ConfigInterface*>(view.get())) {
        config->setConfigValue(QStringLiteral("dynamic-word-wrap"), false);
        config->setConfigValue(QStringLiteral("font"), font);
        config->setConfigValue(QStringLiteral("automatic-completion-invocation"), false);
    }
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(frameWidth, frameHeight);
    view->show();
    QCoreApplication::processEvents();
    view->repaint();
    figure("open_ms", msSince(openStart));
    settleFor(1000);
    figure("resident_before_mib", residentBefore);
    figure("resident_after_mib", residentMiB());
    figure("lines", doc->lines());
    std::printf("mode %s\n", qPrintable(doc->highlightingMode()));
    if (!full)
        return 0;
    if (doc->lines() <= keyLine)
        fail("the full run needs more than 500,000 lines");

    QWidget* internal = view->focusProxy() ? view->focusProxy() : view.get();
    QAction* undo = view->action("edit_undo");
    if (!undo)
        fail("the view has no undo action");

    // Scroll frames: 3 lines a frame from line 500,000, each repainted whole.
    KTextEditor::Cursor top(keyLine - 10, 0);
    view->setScrollPosition(top);
    settle();
    view->repaint();
    std::vector<double> scrollMs;
    for (int i = 0; i <= scrollSteps; ++i) {
        KTextEditor::Cursor next(keyLine - 10 + (i + 1) * scrollLines, 0);
        const auto start = Clock::now();
        view->setScrollPosition(next);
        QCoreApplication::processEvents();
        view->repaint();
        scrollMs.push_back(msSince(start));
    }
    if (view->firstDisplayedLine() <= keyLine)
        fail("the view did not scroll");
    figures("scroll", scrollMs);

    // Keys at line 500,000: the event, what it posts, and the repaint of the
    // strip of the typed line (which both editors ask for a keystroke).
    view->setCursorPosition(KTextEditor::Cursor(keyLine, keyColumn));
    settle();
    view->repaint();
    const int lineHeight = std::max(1, view->cursorToCoordinate(KTextEditor::Cursor(keyLine + 1, 0)).y()
            - view->cursorToCoordinate(KTextEditor::Cursor(keyLine, 0)).y());
    std::vector<double> keyMs;
    for (int i = 0; i <= keyCount; ++i) {
        const QString text(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
        const auto start = Clock::now();
        QCoreApplication::sendEvent(internal, &press);
        QCoreApplication::processEvents();
        const QPoint caret = internal->mapFrom(view.get(), view->cursorToCoordinate(view->cursorPosition()));
        internal->repaint(QRect(0, caret.y() - 1, internal->width(), lineHeight + 3));
        keyMs.push_back(msSince(start));
    }
    if (doc->line(keyLine).size() < keyCount)
        fail("the keys did not reach the document");
    figures("key", keyMs);

    // Find all: every match, each highlighted in the view.
    auto* moving = qobject_cast<KTextEditor::MovingInterface*>(doc.get());
    if (!moving)
        fail("the document has no moving ranges");
    KTextEditor::Attribute::Ptr highlight(new KTextEditor::Attribute());
    highlight->setBackground(QColor(0xff, 0xe0, 0x80));
    std::vector<std::unique_ptr<KTextEditor::MovingRange>> highlights;
    auto start = Clock::now();
    const QVector<KTextEditor::Range> found = findAll(*doc);
    for (const KTextEditor::Range& range : found) {
        highlights.emplace_back(moving->newMovingRange(range));
        highlights.back()->setAttribute(highlight);
    }
    QCoreApplication::processEvents();
    view->repaint();
    figure("find_all_ms", msSince(start));
    figure("matches", found.size());
    highlights.clear();
    settle();

    // Replace all, as one step of the history, from the last match back.
    const int charactersBefore = doc->totalCharacters();
    start = Clock::now();
    const QVector<KTextEditor::Range> targets = findAll(*doc);
    {
        KTextEditor::Document::EditingTransaction transaction(doc.get());
        for (auto it = targets.crbegin(); it != targets.crend(); ++it)
            doc->replaceText(*it, QString::fromLatin1(replacement));
    }
    QCoreApplication::processEvents();
    view->repaint();
    figure("replace_all_ms", msSince(start));
    figure("replaced", targets.size());
    if (!findAll(*doc).isEmpty())
        fail("the replacement left matches");

    // Its undo.
    start = Clock::now();
    undo->trigger();
    QCoreApplication::processEvents();
    view->repaint();
    figure("undo_replace_all_ms", msSince(start));
    if (doc->totalCharacters() != charactersBefore)
        fail("the undo did not restore the text");
    settle();

    // 10,000 single edits at lines spread over the file, each a step of its
    // own (the cursor moves to each place first, as a person's click does),
    // then undone one step at a time, as far as the history reaches.
    const int lines = doc->lines();
    figure("spread_edits", spreadEdits);
    for (int i = 0; i < spreadEdits; ++i) {
        const KTextEditor::Cursor at(int((qint64(i) * 7919) % lines), 0);
        view->setCursorPosition(at);
        doc->insertText(at, QStringLiteral("x"));
    }
    settle();
    int steps = 0;
    start = Clock::now();
    while (steps < spreadEdits && undo->isEnabled()) {
        undo->trigger();
        ++steps;
    }
    QCoreApplication::processEvents();
    view->repaint();
    figure("undo_spread_ms", msSince(start));
    figure("undo_spread_steps", steps);
    figure("undo_spread_restored", doc->totalCharacters() == charactersBefore ? 1 : 0);
    return 0;
}
