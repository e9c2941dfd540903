// The editor's text store next to QTextDocument (its undo stack on, as an
// editor built on it has it) and a plain QString: load a
// generated source file, then time random single-character inserts and
// deletes and random line-to-offset and offset-to-line lookups.
//
//   bench_scrivel_editor_core            every store at 10,000, 100,000 and
//                                        1,000,000 lines, each in a process of
//                                        its own so that peak memory is its own
//   bench_scrivel_editor_core --run STORE FILE OPS
//                                        one store over one file (STORE: rope,
//                                        textdocument, qstring)
//   bench_scrivel_editor_core history    only the second comparison: the
//                                        document model with its undo history
//                                        against the bare rope and against
//                                        QTextDocument with its undo stack, at
//                                        100,000 and 1,000,000 lines
//   bench_scrivel_editor_core --history KIND FILE OPS
//                                        one side of it (KIND: rope, model,
//                                        replacerange, textdocument)
//   bench_scrivel_editor_core mixes      only the third: the rope's held
//                                        memory per character on the source
//                                        as generated, with one non-Latin-1
//                                        character every 100 lines, and with
//                                        CJK and emoji on every tenth line
//
// Memory is resident-set growth over the process as it was before loading:
// "held" once the file is loaded and its temporary copies are gone, "peak" the
// high-water mark of the whole run. Every store replays the same edits and
// lookups, so their check sums must agree.

#include "kernels/text_store/editor_core_bridge.h"
#include "services/scrivel/controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures text stores by having the program start itself again: the parent writes generated
// sources into a temporary folder, runs one child per store and run, and reads a single RESULT
// line from that child's standard output. A child loads the file, wraps the chosen store in a
// table of callbacks, replays a seeded plan through it and prints times, memory or history size,
// and a check value. The parent keeps the lowest times in a map keyed by line count and store,
// then prints tables and ratios from it. The printf in the child and the sscanf in the parent
// share one field order, so they have to change together. A failed child or an unwritable file
// ends the program with a non-zero code.
constexpr int lineCounts[] = {10'000, 100'000, 1'000'000};
constexpr int operationCount = 10'000;
constexpr int runCount = 3;
// The plain string scans the whole text per lookup and moves it per edit; at a
// million lines that is minutes per group, so it runs fewer operations there.
constexpr int plainStringOperationsAtOneMillion = 1'000;

// Returns -1 when the field is absent. The colon belongs to the prefix, so a field whose name
// merely starts the same way does not match. For "VmRSS:   1234 kB", stol skips the blanks and
// stops at " kB", which gives 1234.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// A C-like source file: functions of nested blocks, lines of 0 to about 60
// characters (about 30 on average), ASCII so that every store counts the same.
QByteArray generateSource(int lines, std::uint32_t seed)
{
    // The engine's number sequence is fixed by the C++ standard for a given seed, and the code
    // takes plain remainders instead of a standard distribution, whose results may differ between
    // libraries.
    std::mt19937 random(seed);
    static const char* const names[] = {"total", "index", "buffer", "count", "value", "offset", "node", "result"};
    auto name = [&] { return std::string(names[random() % std::size(names)]); };
    std::string out;
    int written = 0;
    int function = 0;
    // Each call must pass exactly one line, without a feed in its text, because the written
    // counter is what ends the loops below.
    auto emit = [&](int depth, const std::string& text) {
        out.append(std::size_t(depth) * 4, ' ');
        out += text;
        out += '\n';
        ++written;
    };
    // The limit is tested between statements, but a block of three lines and the closing lines of
    // a function are emitted whole. The text can therefore run a few lines past the request, and
    // it never falls short of it.
    while (written < lines) {
        emit(0, "int function_" + std::to_string(function++) + "(int " + name() + ", int " + name() + ") {");
        // Gives 3 to 14 statements a function, each of them one line or three.
        const int statements = 3 + int(random() % 12);
        for (int s = 0; s < statements && written < lines; ++s) {
            switch (random() % 4) {
            case 0:
                emit(1, "int " + name() + " = " + name() + " + " + std::to_string(random() % 1000) + ";");
                break;
            case 1:
                emit(1, "for (int i = 0; i < " + name() + "; ++i) {");
                emit(2, name() + " += compute(i, \"" + name() + "\");");
                emit(1, "}");
                break;
            case 2:
                emit(1, "if (" + name() + " > " + name() + ") {");
                emit(2, "return " + name() + ";");
                emit(1, "}");
                break;
            default:
                emit(1, "// " + name() + " " + name() + " " + name());
                break;
            }
        }
        emit(1, "return " + name() + ";");
        emit(0, "}");
        emit(0, "");
    }
    // Cut to exactly the requested number of lines (the last without a feed).
    std::size_t end = 0;
    // Each pass moves end to just after the next line feed, so after the loop it stands behind the
    // last wanted line. For two lines of "a\nb\nc\n" it goes to 2, then 4, and the resize to 3
    // leaves "a\nb". The count must be at least 1, since the resize takes one from end.
    for (int i = 0; i < lines; ++i)
        end = out.find('\n', end) + 1;
    out.resize(end - 1);
    return QByteArray::fromStdString(out);
}

// The operations every store carries out, in this order: edits first, then
// lookups over the text the edits left (deletes take line feeds too).
std::vector<std::int64_t> editPlan(std::int64_t length, int operations, bool inserts, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < operations; ++i) {
        // The text grows or shrinks by one with each edit, so the range follows it. From a length
        // of 100, the first insert may land on 0 to 100, the end included, and the second on 0 to
        // 101. The first delete picks 0 to 99 and the second 0 to 98, so there is always a
        // character to take. Deletes need a text longer than the number of operations, or the
        // remainder would be by zero.
        const std::int64_t size = inserts ? length + i + 1 : length - i;
        offsets.push_back(std::int64_t(random() % std::uint64_t(size)));
    }
    return offsets;
}

// Values run from 0 to limit - 1, so the caller passes a count, and it must be above zero.
std::vector<std::int64_t> lookupPlan(std::int64_t limit, int operations, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> values;
    for (int i = 0; i < operations; ++i)
        values.push_back(std::int64_t(random() % std::uint64_t(limit)));
    return values;
}

// The face every store shows to runPlan, so that one timing loop serves all of them and each pays
// the same cost for the indirect call. Lines and offsets count from zero. The callbacks hold
// references to the caller's locals and must not outlive them.
struct Store {
    // Called only outside the timed loops, since the plain string counts every line feed to answer
    // it.
    std::function<std::pair<std::int64_t, std::int64_t>()> lengthAndLines;
    std::function<void(std::int64_t)> insertAt;
    std::function<void(std::int64_t)> deleteAt;
    std::function<std::int64_t(std::int64_t)> lineToOffset;
    std::function<std::int64_t(std::int64_t)> offsetToLine;
};

// Times are nanoseconds per operation, averaged over a whole group. The check value combines the
// results of all lookups.
struct Timing {
    double insertNs = 0, deleteNs = 0, lineToOffsetNs = 0, offsetToLineNs = 0;
    std::uint64_t checksum = 0;
};

// Times the whole loop with two clock readings, because a reading around each call would weigh
// heavily on operations that take few nanoseconds. The argument list is built by the caller before
// the clock starts, and it must not be empty, as the total is divided by its size.
template <class Fn>
double nsPerOperation(const std::vector<std::int64_t>& arguments, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t argument : arguments)
        fn(argument);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / double(arguments.size());
}

// Inserts run first, then as many deletes, then both kinds of lookup. The fixed seeds 1 to 4 give
// each group its own sequence and make it the same for every store that starts with the same
// length and operation count.
Timing runPlan(const Store& store, int operations)
{
    Timing timing;
    std::int64_t length = store.lengthAndLines().first;
    timing.insertNs = nsPerOperation(editPlan(length, operations, true, 1), [&](std::int64_t at) { store.insertAt(at); });
    // The inserts have made the text longer by one character each, and the delete plan has to draw
    // from that longer text.
    length += operations;
    timing.deleteNs = nsPerOperation(editPlan(length, operations, false, 2), [&](std::int64_t at) { store.deleteAt(at); });

    // Asked again because deletes may have removed line feeds: the length is back where it began,
    // but the line count can be lower, and a line number from the old count could lie past the
    // end.
    const auto [finalLength, lineCount] = store.lengthAndLines();
    std::uint64_t sum = 0;
    timing.lineToOffsetNs = nsPerOperation(
        lookupPlan(lineCount, operations, 3), [&](std::int64_t line) { sum += store.lineToOffset(line); });
    // The end of the text is a valid offset to look up, hence the + 1. Multiplying by 31 makes the
    // sum depend on the order of the answers as well as on their values, and overflow merely wraps
    // because the type is unsigned.
    timing.offsetToLineNs = nsPerOperation(lookupPlan(finalLength + 1, operations, 4),
        [&](std::int64_t at) { sum = sum * 31 + store.offsetToLine(at); });
    timing.checksum = sum;
    return timing;
}

// Runs in a child process. The order here decides what the memory figures mean: the application
// object and the rope's bridge come before the base reading, the load and the release of its
// temporaries before the held reading, and the edits before the peak reading.
int runOne(int argc, char** argv)
{
    const std::string kind = argv[2];
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int operations = std::stoi(argv[4]);
    std::unique_ptr<QCoreApplication> app;
    // QTextDocument lays text out with fonts and so needs a QGuiApplication. The platform has to
    // be set before that object is built, as it is chosen there, and offscreen works without a
    // display. The other stores take the smaller core application.
    if (kind == "textdocument") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Waiting here keeps the start of the bridge out of both the load time and the memory growth
    // of the rope.
    if (kind == "rope")
        EditorCoreBridge::init().waitForFinished();

    const long baseKb = statusKb("VmRSS");
    const auto loadStart = std::chrono::steady_clock::now();
    std::unique_ptr<RopeBridge> rope;
    std::unique_ptr<QTextDocument> document;
    QString plain;
    {
        // The scope ends the life of the file and the decoded text before memory is read, so that
        // the held figure covers the store alone. The load time is taken after it too, and so
        // includes reading, decoding and freeing.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 1;
        }
        const QString text = QString::fromUtf8(file.readAll());
        if (kind == "rope") {
            rope = std::make_unique<RopeBridge>(RopeBridge::create(text));
        } else if (kind == "textdocument") {
            // With its undo stack on, as an editor built on it has it (the
            // load itself records no undo step).
            document = std::make_unique<QTextDocument>();
            document->setPlainText(text);
        } else {
            // This assignment shares the buffer and copies nothing. When text goes out of scope,
            // plain is its only owner, so the first insert does not have to detach from a second
            // holder.
            plain = text;
        }
    }
    const double loadMs =
        double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - loadStart).count())
        / 1000.0;
    const long heldKb = statusKb("VmRSS") - baseKb;

    Store store;
    const QString x = QStringLiteral("x");
    if (kind == "rope") {
        store.lengthAndLines = [&] { return std::pair{std::int64_t(rope->lenChars()), std::int64_t(rope->lenLines())}; };
        store.insertAt = [&](std::int64_t at) { rope->insert(std::uint64_t(at), x); };
        store.deleteAt = [&](std::int64_t at) { rope->remove(std::uint64_t(at), std::uint64_t(at) + 1); };
        store.lineToOffset = [&](std::int64_t line) { return std::int64_t(rope->lineToChar(std::uint64_t(line))); };
        store.offsetToLine = [&](std::int64_t at) { return std::int64_t(rope->charToLine(std::uint64_t(at))); };
    } else if (kind == "textdocument") {
        // Both edit callbacks move this one cursor. They capture the shared pointer by value,
        // which keeps the cursor alive after this block ends, while the document itself is reached
        // by reference.
        auto cursor = std::make_shared<QTextCursor>(document.get());
        store.lengthAndLines = [&] {
            // characterCount() counts the paragraph separator after the last block.
            return std::pair{std::int64_t(document->characterCount() - 1), std::int64_t(document->blockCount())};
        };
        store.insertAt = [&, cursor](std::int64_t at) {
            cursor->setPosition(int(at));
            cursor->insertText(x);
        };
        // deleteChar takes the character after the cursor when nothing is selected. If that is a
        // paragraph separator, two blocks join, which matches the removal of a line feed in the
        // other stores.
        store.deleteAt = [&, cursor](std::int64_t at) {
            cursor->setPosition(int(at));
            cursor->deleteChar();
        };
        store.lineToOffset = [&](std::int64_t line) { return std::int64_t(document->findBlockByNumber(int(line)).position()); };
        store.offsetToLine = [&](std::int64_t at) { return std::int64_t(document->findBlock(int(at)).blockNumber()); };
    } else {
        // Lines are feeds plus one, so an empty text has one line and a text that ends in a feed
        // has an empty last line. The other stores have to count in the same way for the check
        // values to match.
        store.lengthAndLines = [&] { return std::pair{std::int64_t(plain.size()), std::int64_t(plain.count(u'\n') + 1)}; };
        store.insertAt = [&](std::int64_t at) { plain.insert(at, u'x'); };
        store.deleteAt = [&](std::int64_t at) { plain.remove(at, 1); };
        store.lineToOffset = [&](std::int64_t line) {
            const auto* data = reinterpret_cast<const char16_t*>(plain.constData());
            const char16_t* end = data + plain.size();
            const char16_t* at = data;
            for (std::int64_t seen = 0; seen < line; ++seen)
                at = std::find(at, end, u'\n') + 1;
            return std::int64_t(at - data);
        };
        store.offsetToLine = [&](std::int64_t at) {
            const auto* data = reinterpret_cast<const char16_t*>(plain.constData());
            return std::int64_t(std::count(data, data + at, u'\n'));
        };
    }

    const Timing timing = runPlan(store, operations);
    // VmHWM is the highest resident size the process has reached, so this includes the temporary
    // copies of the load, unlike the held figure.
    const long peakKb = statusKb("VmHWM") - baseKb;
    // runAll and runMixes each read these ten fields back in this order and reject the line if any
    // is missing.
    std::printf("RESULT %s %d %.1f %.1f %.1f %.1f %.1f %ld %ld %llu\n", kind.c_str(), operations, loadMs,
        timing.insertNs, timing.deleteNs, timing.lineToOffsetNs, timing.offsetToLineNs, heldKb, peakKb,
        static_cast<unsigned long long>(timing.checksum));
    return 0;
}

// One measurement in a process of its own; its standard output, or nothing
// when it failed.
QByteArray runChild(const QStringList& arguments)
{
    // Standard error goes straight through to the parent's, which leaves standard output for the
    // RESULT line. The wait has no time limit, because the slow stores may need minutes. A child
    // that cannot be started leaves the output empty, and the callers treat that as a failure as
    // well. The path of the program is known only while an application object exists.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    const QByteArray output = child.readAllStandardOutput();
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? output : QByteArray();
}

// The parent's copy of a RESULT line. The check value is an unsigned long long because sscanf
// fills it through %llu.
struct Result {
    int operations = 0;
    double loadMs = 0, insertNs = 0, deleteNs = 0, lineToOffsetNs = 0, offsetToLineNs = 0;
    long heldKb = 0, peakKb = 0;
    unsigned long long checksum = 0;
};


// --- The document model with its undo history ---
//
// The same random single-character edits (an insert or a delete, chosen at
// random) go to the bare rope, to the document model (each edit recorded for
// undo) and to QTextDocument (with its own undo stack). Then undo and redo
// run in rounds of up to 1,000 undos followed by as many redos (the model's
// history keeps its newest 1,000 entries) until each has run OPS times.
// "history KB" is the heap the undo history holds after the edits (malloc's
// in-use bytes before and after dropping it).

constexpr int historyLineCounts[] = {100'000, 1'000'000};
constexpr int historyRound = 1'000;

// The history size stays at -1 for a store that keeps no undo history, which is how the bare rope
// appears in the table. The check value here is only the final length.
struct HistoryTiming {
    double editNs = 0, undoNs = 0, redoNs = 0;
    long historyKb = -1;
    std::uint64_t checksum = 0;
};

// The last callback and the undo and redo pair may be left empty, and runHistoryPlan then skips
// those steps. Undo and redo return false when there is nothing left to do, which is what ends a
// round early.
struct HistoryStore {
    std::function<std::int64_t()> length;
    std::function<void(std::int64_t, bool)> edit; // offset, insert (else delete)
    std::function<bool()> undo;
    std::function<bool()> redo;
    std::function<std::uint64_t()> checksum;
    std::function<void()> dropHistory;
};

// Bytes in use are read instead of resident memory, because freed heap need not go back to the
// system and the drop would then not show.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double elapsedNs(std::chrono::steady_clock::time_point start, std::int64_t operations)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / double(operations);
}

// The plan is drawn before the clock starts, and it needs only the starting length, since an
// insert always adds one character and a delete always takes one.
HistoryTiming runHistoryPlan(const HistoryStore& store, int operations)
{
    HistoryTiming timing;
    std::mt19937_64 random(7);
    std::vector<std::pair<std::int64_t, bool>> plan;
    std::int64_t length = store.length();
    for (int i = 0; i < operations; ++i) {
        const bool insert = (random() & 1) != 0;
        // With ten characters, an insert may go to 0 to 10 and a delete to 0 to 9. A delete needs
        // a text that is not empty.
        plan.emplace_back(std::int64_t(random() % std::uint64_t(insert ? length + 1 : length)), insert);
        length += insert ? 1 : -1;
    }
    auto start = std::chrono::steady_clock::now();
    for (const auto& [offset, insert] : plan)
        store.edit(offset, insert);
    timing.editNs = elapsedNs(start, operations);

    double undoNs = 0, redoNs = 0;
    std::int64_t undos = 0, redos = 0;
    // Each round redoes what it has just undone, so the next one finds the same entries to undo.
    // That is how a history of 1,000 entries can serve 10,000 undos: ten rounds of 1,000 each way.
    // An empty undo callback makes the condition false at once.
    while (store.undo && undos < operations) {
        start = std::chrono::steady_clock::now();
        int round = 0;
        // The middle condition cuts the last round short so that the total never passes the
        // requested number. With 2,500 operations the rounds would be 1,000, 1,000 and 500.
        while (round < historyRound && undos + round < operations && store.undo())
            ++round;
        undoNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        undos += round;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < round && store.redo(); ++i)
            ++redos;
        redoNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        // No undo was possible, so the total cannot grow any more and the loop would otherwise run
        // forever.
        if (round == 0)
            break;
    }
    // Averages are taken over the steps that really ran, which may be fewer than were asked for.
    // Without any undo both times stay zero.
    if (undos > 0) {
        timing.undoNs = undoNs / double(undos);
        timing.redoNs = redoNs / double(redos);
    }
    timing.checksum = store.checksum();
    if (store.dropHistory) {
        const std::size_t before = heapInUse();
        store.dropHistory();
        // The heap may have grown in the meantime, and an unsigned subtraction would then wrap to
        // a huge number. The min turns that case into 0. With 3,072,000 bytes before and 1,024,000
        // after, the result is 2000.
        timing.historyKb = long((before - std::min(before, heapInUse())) / 1024);
    }
    return timing;
}

// Every kind gets the same GUI application and bridge here, unlike in runOne, because memory is
// compared within one process, before and after the history is dropped.
int runHistoryOne(int argc, char** argv)
{
    const std::string kind = argv[2];
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int operations = std::stoi(argv[4]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    EditorCoreBridge::init().waitForFinished();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const QString x = QStringLiteral("x");
    HistoryStore store;
    std::unique_ptr<RopeBridge> rope;
    std::unique_ptr<ScrivelController> model;
    std::unique_ptr<UndoRedoController> history;
    std::unique_ptr<QTextDocument> document;
    std::shared_ptr<QTextCursor> cursor;
    if (kind == "rope") {
        rope = std::make_unique<RopeBridge>(RopeBridge::create(text));
        store.length = [&] { return std::int64_t(rope->lenChars()); };
        // Undo, redo and the drop are left unset for the rope. It is the base line that shows what
        // an edit costs without any record of it.
        store.edit = [&](std::int64_t at, bool insert) {
            if (insert)
                rope->insert(std::uint64_t(at), x);
            else
                rope->remove(std::uint64_t(at), std::uint64_t(at) + 1);
        };
        store.checksum = [&] { return std::uint64_t(rope->lenChars()); };
    } else if (kind == "model" || kind == "replacerange") {
        model = std::make_unique<ScrivelController>();
        history = std::make_unique<UndoRedoController>();
        // Undo and redo are called on this history object directly, so the document has to be tied
        // to it before the first edit is recorded.
        model->document().setUndoController(history.get());
        model->setText(text);
        store.length = [&] { return model->document().length(); };
        store.edit = [&](std::int64_t at, bool insert) {
            // Sends the same edit through a single call. At offset 5, an insert replaces the empty
            // range 5 to 5 with the letter, and a delete replaces 5 to 6 with an empty string.
            if (kind == "replacerange") {
                model->replaceRange(ScalarOffset(at), ScalarOffset(insert ? at : at + 1), insert ? x : QString());
                return;
            }
            // One edit as the controller's record path makes it: the
            // document's edit, the caret, the undo record and the
            // notification.
            const TextSelection before = model->selection();
            // The deleted text has to be caught as it is removed, since undo needs it to put the
            // character back. The selection above is likewise read before the edit changes
            // anything.
            QString removed;
            if (insert)
                model->document().insert(ScalarOffset(at), x);
            else
                removed = model->document().remove(ScalarOffset(at), ScalarOffset(at + 1));
            // The caret ends behind an inserted character, at + 1, and stays at the offset after a
            // delete.
            const TextSelection after = TextSelection::collapsed(ScalarOffset(insert ? at + 1 : at));
            model->view().storeSelection(after);
            if (insert)
                model->document().recordInsertion(ScalarOffset(at), x, before, after);
            else
                model->document().recordDeletion(ScalarOffset(at), removed, before, after);
            // Comes last, so that the text, the caret and the undo record already agree when
            // listeners are told.
            model->notifyListeners();
        };
        store.undo = [&] { return history->undo(); };
        store.redo = [&] { return history->redo(); };
        store.checksum = [&] { return std::uint64_t(model->document().length()); };
        store.dropHistory = [&] { history->clear(); };
    } else {
        document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        // Starts the plan with an empty history, so that an undo can only reach the edits made
        // below.
        document->clearUndoRedoStacks();
        cursor = std::make_shared<QTextCursor>(document.get());
        store.length = [&] { return std::int64_t(document->characterCount() - 1); };
        store.edit = [&](std::int64_t at, bool insert) {
            // Qt's cursor positions are plain ints, so the text has to stay below about two
            // thousand million characters. The largest source here has a million short lines.
            cursor->setPosition(int(at));
            if (insert)
                cursor->insertText(x);
            else
                cursor->deleteChar();
        };
        // QTextDocument::undo() returns nothing, so the availability check supplies the answer
        // that the round loop needs.
        store.undo = [&] {
            if (!document->isUndoAvailable())
                return false;
            document->undo();
            return true;
        };
        store.redo = [&] {
            if (!document->isRedoAvailable())
                return false;
            document->redo();
            return true;
        };
        store.checksum = [&] { return std::uint64_t(document->characterCount() - 1); };
        store.dropHistory = [&] { document->clearUndoRedoStacks(); };
    }

    const HistoryTiming timing = runHistoryPlan(store, operations);
    std::printf("RESULT %s %.1f %.1f %.1f %ld %llu\n", kind.c_str(), timing.editNs, timing.undoNs, timing.redoNs,
        timing.historyKb, static_cast<unsigned long long>(timing.checksum));
    return 0;
}

// Returns 1 on the first failure and 0 otherwise. The temporary folder belongs to the caller and
// has to stay until the last child has ended, because the children read their source from it.
int runHistoryAll(const QTemporaryDir& folder)
{
    const char* const kinds[] = {"rope", "model", "replacerange", "textdocument"};
    // The key holds a std::string, so a lookup compares the text of the name and not the address
    // of the literal.
    std::map<std::pair<int, std::string>, HistoryTiming> results;
    for (int lines : historyLineCounts) {
        const QString path = QDir(folder.path()).filePath(QString("history_%1.c").arg(lines));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generateSource(lines, 42)) < 0)
            return 1;
        file.close();
        for (const char* kind : kinds) {
            HistoryTiming best;
            for (int run = 0; run < runCount; ++run) {
                const QByteArray output = runChild({"--history", kind, path, QString::number(operationCount)});
                HistoryTiming r;
                char name[32] = {};
                // std::uint64_t may be a different type from unsigned long long even at the same
                // width, and %llu needs a pointer to exactly the latter. The value is copied over
                // afterwards.
                unsigned long long checksum = 0;
                if (output.isEmpty()
                    || std::sscanf(output.constData(), "RESULT %31s %lf %lf %lf %ld %llu", name, &r.editNs, &r.undoNs,
                           &r.redoNs, &r.historyKb, &checksum)
                        != 6) {
                    std::fprintf(stderr, "%s over %d lines failed: %s\n", kind, lines, output.constData());
                    return 1;
                }
                r.checksum = checksum;
                // The first run supplies the whole record. Later runs lower only the three times,
                // each on its own, so a row can mix the edit time of one run with the undo time of
                // another, while history size and length stay those of the first.
                if (run == 0) {
                    best = r;
                    continue;
                }
                best.editNs = std::min(best.editNs, r.editNs);
                best.undoNs = std::min(best.undoNs, r.undoNs);
                best.redoNs = std::min(best.redoNs, r.redoNs);
            }
            results[{lines, kind}] = best;
            std::fprintf(stderr, "done: history %s, %d lines\n", kind, lines);
        }
    }

    std::printf("\nDocument model with undo history (%d edits; undo and redo in rounds of up to %d)\n", operationCount,
        historyRound);
    std::printf("%-9s %-13s %9s %9s %9s %11s %s\n", "lines", "store", "edit ns", "undo ns", "redo ns", "history KB",
        "length");
    for (int lines : historyLineCounts) {
        for (const char* kind : kinds) {
            const HistoryTiming& r = results[{lines, kind}];
            std::printf("%-9d %-13s %9.1f %9.1f %9.1f %11ld %llu\n", lines, kind, r.editNs, r.undoNs, r.redoNs,
                r.historyKb, static_cast<unsigned long long>(r.checksum));
        }
    }
    // The two kinds of ratio read in opposite directions. Store over rope is the extra cost of the
    // model and its history, so 1.00x would mean none. QTextDocument over store is above 1 where
    // the model is faster: 3,000 ns against 1,500 ns prints 2.0x.
    std::printf("\n%-9s %-13s %16s %25s %25s %25s\n", "lines", "store", "store/rope edit",
        "QTextDocument/store edit", "QTextDocument/store undo", "QTextDocument/store redo");
    for (int lines : historyLineCounts) {
        const HistoryTiming& rope = results[{lines, "rope"}];
        const HistoryTiming& doc = results[{lines, "textdocument"}];
        for (const char* kind : {"model", "replacerange"}) {
            const HistoryTiming& model = results[{lines, kind}];
            std::printf("%-9d %-13s %15.2fx %24.1fx %24.1fx %24.1fx\n", lines, kind, model.editNs / rope.editNs,
                doc.editNs / model.editNs, doc.undoNs / model.undoNs, doc.redoNs / model.redoNs);
        }
    }
    return 0;
}

// The generated source with `extra` appended to every `every`-th line.
QByteArray withAppended(const QByteArray& source, int every, const QByteArray& extra)
{
    QList<QByteArray> lines = source.split('\n');
    // Indices start at zero, so with every at 100 the loop touches 99, 199 and so on, which are
    // the 100th and 200th lines. The addition must hold no line feed, or the line count would
    // change.
    for (qsizetype i = every - 1; i < lines.size(); i += every)
        lines[i] += extra;
    return lines.join('\n');
}

// The rope's held memory per character (UTF-16 code unit) on text beyond
// Latin-1, beside the same source in ASCII; the best of a few runs each.
int runMixes(const QTemporaryDir& folder)
{
    constexpr int lines = 1'000'000;
    const QByteArray ascii = generateSource(lines, 42);
    const struct {
        const char* name;
        QByteArray text;
    } inputs[] = {
        {"ASCII source", ascii},
        {"one non-Latin-1 character every 100 lines", withAppended(ascii, 100, " // \xcf\x80")},
        {"CJK and emoji on every tenth line", withAppended(ascii, 10, " // \xe6\xb3\xa8\xe9\x87\x8a \xf0\x9f\x98\x80 "
                                                                        "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88")},
    };
    std::printf("\nThe rope's held memory by text, %d lines (best of %d runs)\n", lines, runCount);
    std::printf("%-44s %12s %9s %14s\n", "text", "characters", "held MB", "bytes per char");
    for (const auto& input : inputs) {
        // One file name serves all inputs. Opening for writing empties the file first, so nothing
        // of a longer earlier text remains.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("mix.c"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(input.text) < 0)
            return 1;
        file.close();
        // Counted after decoding, because UTF-8 bytes would overstate the length. A character
        // outside the Basic Multilingual Plane counts as two.
        const qsizetype characters = QString::fromUtf8(input.text).size();
        long heldKb = -1;
        for (int run = 0; run < runCount; ++run) {
            // Only the held memory is used, and the child reads it before the first edit, so a
            // small number of operations is enough.
            const QByteArray output = runChild({"--run", "rope", path, QStringLiteral("1000")});
            Result r;
            char name[32] = {};
            if (output.isEmpty()
                || std::sscanf(output.constData(), "RESULT %31s %d %lf %lf %lf %lf %lf %ld %ld %llu", name, &r.operations,
                       &r.loadMs, &r.insertNs, &r.deleteNs, &r.lineToOffsetNs, &r.offsetToLineNs, &r.heldKb, &r.peakKb,
                       &r.checksum)
                    != 10) {
                std::fprintf(stderr, "the rope over %s failed: %s\n", input.name, output.constData());
                return 1;
            }
            // The -1 marks that no run has been read yet. Without that test it would win every
            // comparison with a real figure.
            heldKb = heldKb < 0 ? r.heldKb : std::min(heldKb, r.heldKb);
        }
        // For example, 30,000 KB held for 30,720,000 characters gives 1.00 byte per character.
        std::printf("%-44s %12lld %9.1f %14.2f\n", input.name, static_cast<long long>(characters), double(heldKb) / 1024,
                    double(heldKb) * 1024 / double(characters));
    }
    return 0;
}

// The application object comes first because runChild asks it for the program's path. The folder
// is removed when this function returns, by which time each child has been waited for. Any
// argument other than the two words tested here leads to the full comparison.
int runAll(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (argc == 2 && std::string(argv[1]) == "history")
        return runHistoryAll(folder);
    if (argc == 2 && std::string(argv[1]) == "mixes")
        return runMixes(folder);
    const char* const kinds[] = {"rope", "textdocument", "qstring"};
    std::map<std::pair<int, std::string>, Result> results;
    for (int lines : lineCounts) {
        const QString path = QDir(folder.path()).filePath(QString("source_%1.c").arg(lines));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generateSource(lines, 42)) < 0)
            return 1;
        file.close();
        for (const char* kind : kinds) {
            // Times are per operation, so they remain comparable with fewer operations. The check
            // value does not: a shorter plan asks other questions, so this row stands apart from
            // the other stores at a million lines.
            const int operations = std::string(kind) == "qstring" && lines >= 1'000'000
                ? plainStringOperationsAtOneMillion
                : operationCount;
            // The best of a few runs, so that a busy machine disturbs less.
            Result best;
            for (int run = 0; run < runCount; ++run) {
                const QByteArray output = runChild({"--run", kind, path, QString::number(operations)});
                Result r;
                char name[32] = {};
                if (output.isEmpty()
                    || std::sscanf(output.constData(), "RESULT %31s %d %lf %lf %lf %lf %lf %ld %ld %llu", name,
                           &r.operations, &r.loadMs, &r.insertNs, &r.deleteNs, &r.lineToOffsetNs,
                           &r.offsetToLineNs, &r.heldKb, &r.peakKb, &r.checksum)
                        != 10) {
                    std::fprintf(stderr, "%s over %d lines failed: %s\n", kind, lines, output.constData());
                    return 1;
                }
                // As in the history comparison, only times are lowered by later runs. Held memory,
                // peak memory and the check value are those of the first.
                if (run == 0) {
                    best = r;
                    continue;
                }
                best.loadMs = std::min(best.loadMs, r.loadMs);
                best.insertNs = std::min(best.insertNs, r.insertNs);
                best.deleteNs = std::min(best.deleteNs, r.deleteNs);
                best.lineToOffsetNs = std::min(best.lineToOffsetNs, r.lineToOffsetNs);
                best.offsetToLineNs = std::min(best.offsetToLineNs, r.offsetToLineNs);
            }
            results[{lines, kind}] = best;
            std::fprintf(stderr, "done: %s, %d lines\n", kind, lines);
        }
    }

    std::printf("%-9s %-13s %6s %9s %11s %11s %11s %11s %9s %9s %s\n", "lines", "store", "ops", "load ms",
        "insert ns", "delete ns", "line>off ns", "off>line ns", "held MB", "peak MB", "check");
    for (int lines : lineCounts) {
        for (const char* kind : kinds) {
            const Result& r = results[{lines, kind}];
            // The check column shows only the last six digits to keep the table narrow. Stores
            // that ran the same number of operations over the same file should show the same
            // value.
            std::printf("%-9d %-13s %6d %9.1f %11.1f %11.1f %11.1f %11.1f %9.1f %9.1f %llu\n", lines, kind,
                r.operations, r.loadMs, r.insertNs, r.deleteNs, r.lineToOffsetNs, r.offsetToLineNs,
                double(r.heldKb) / 1024, double(r.peakKb) / 1024, r.checksum % 1000000);
        }
    }
    std::printf("\nQTextDocument (undo on) time / rope time, per operation\n");
    std::printf("%-9s %11s %11s %11s %11s\n", "lines", "insert", "delete", "line>off", "off>line");
    for (int lines : lineCounts) {
        const Result& rope = results[{lines, "rope"}];
        const Result& doc = results[{lines, "textdocument"}];
        std::printf("%-9d %10.1fx %10.1fx %10.1fx %10.1fx\n", lines, doc.insertNs / rope.insertNs,
            doc.deleteNs / rope.deleteNs, doc.lineToOffsetNs / rope.lineToOffsetNs,
            doc.offsetToLineNs / rope.offsetToLineNs);
    }
    // Indices 0 and 2 rely on lineCounts running from smallest to largest with three entries. The
    // text between them grows a hundredfold, so a ratio near 1 means that the cost hardly depends
    // on its size.
    const Result& small = results[{lineCounts[0], "rope"}];
    const Result& large = results[{lineCounts[2], "rope"}];
    std::printf("\nrope, %d lines / %d lines, per operation: insert %.2fx, delete %.2fx, line>off %.2fx, "
                "off>line %.2fx\n",
        lineCounts[2], lineCounts[0], large.insertNs / small.insertNs, large.deleteNs / small.deleteNs,
        large.lineToOffsetNs / small.lineToOffsetNs, large.offsetToLineNs / small.offsetToLineNs);
    // The other two comparisons print below these tables. A failure in the history part skips the
    // last one and becomes the exit code.
    if (const int failed = runHistoryAll(folder))
        return failed;
    return runMixes(folder);
}

} // namespace

// The two flags are the child side and need exactly three values after them: store, file and
// operation count. They have to be tested before runAll, since a child that got there would start
// children of its own.
int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runOne(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--history")
        return runHistoryOne(argc, argv);
    return runAll(argc, argv);
}
