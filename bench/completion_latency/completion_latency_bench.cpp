// Completion latency as a user meets it: the program's real window offscreen,
// a new basic web project, app/page.tsx open in the editor with the real
// TypeScript language server (the cache folder ./dev installs, placed where
// the program's own install leaves it). Timed from the key press to the
// first paint of the completion list with its entries: Ctrl+Space after
// "sample.", and the typed "." that opens the list by itself.
//
// The peer, in the same run: the same server program started directly on the
// same project folder, sent the same text and the same completion request
// over stdio by a minimal client that only frames bytes, timed from the
// request's last byte written to its answer's last byte read. The difference
// is what the editor adds. Rounds alternate between the two; medians.
//
// While a round is timed the program runs in an event loop of its own, as
// under QApplication::exec, which wakes for each event: a test wait sleeps
// up to 10 ms between its passes, and the editor's timer, the server's
// answer and the paint would wait out those sleeps.
//
//   bench_completion_latency [ROUNDS]   (default 9)

#include "main_window.h"
#include "road_walk.h"

#include "infra/settings/app_settings.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_list.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/scrivel/controller.h"

#include "common/bench_figures.h"
#include "common/road_bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>


namespace {

const QString cacheFolder = QStringLiteral(ORVANE_SOURCE_ROOT "/.cache/langservers");
const QString page = QStringLiteral("app/page.tsx");
// What the user types at the top of the page, a line each; the caret ends after "sample.".
const QStringList typedLines{QStringLiteral("const sample = [1, 2, 3];"), QStringLiteral("sample.")};
constexpr int caretLine = 1;
constexpr int caretCharacter = 7;

[[noreturn]] void fail(const QString& why) { failBench("bench_completion_latency", why); }

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Notes the first paint of the completion list with entries after `arm`.
class ListPaintClock : public QObject {
public:
    explicit ListPaintClock(ScrivelPopupList* list) : m_list(list) { list->installEventFilter(this); }
    void arm()
    {
        m_paintedMs.reset();
        m_timer.start();
    }
    const std::optional<double>& paintedMs() const { return m_paintedMs; }
    // Runs the event loop until the list is painted, or `limitMs` passed.
    bool waitPainted(int limitMs)
    {
        if (!m_paintedMs) {
            QEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            limit.start(limitMs);
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
        return m_paintedMs.has_value();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && event->type() == QEvent::Paint && !m_paintedMs && m_timer.isValid() &&
            m_list->isVisible() && m_list->rowCount() > 0) {
            m_paintedMs = msSince(m_timer);
            if (m_loop)
                m_loop->quit();
        }
        return false;
    }

private:
    ScrivelPopupList* m_list;
    QElapsedTimer m_timer;
    std::optional<double> m_paintedMs;
    QEventLoop* m_loop = nullptr;
};

// A client that frames JSON-RPC over the server's stdio and nothing more: an
// answer is found by the id at its head, without parsing its body.
class RawLspClient {
public:
    ~RawLspClient() { stop(); }

    bool start(const QString& root)
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString cli =
            cacheFolder + QStringLiteral("/node_modules/typescript-language-server/lib/cli.mjs");
        if (node.isEmpty() || !QFileInfo::exists(cli))
            return false;
        m_process.setWorkingDirectory(root);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(node, {cli, QStringLiteral("--stdio")});
        return m_process.waitForStarted(30000);
    }

    void notify(const QString& method, const QJsonObject& params)
    {
        write(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }

    // The answer's body, or none after `limitMs`; `ms` receives the time
    // from the request written (after `first`, a notification, when given)
    // to the answer read whole.
    std::optional<QByteArray> request(const QString& method, const QJsonObject& params, double* ms = nullptr,
                                      int limitMs = 120000, const std::optional<QJsonObject>& first = std::nullopt)
    {
        const int id = m_nextId++;
        QElapsedTimer timer;
        timer.start();
        if (first)
            write(*first);
        write(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
        m_process.waitForBytesWritten(limitMs);
        if (!first)
            timer.start();
        const QByteArray head = "\"id\":" + QByteArray::number(id) + ',';
        while (timer.elapsed() < limitMs) {
            while (std::optional<QByteArray> frame = takeFrame()) {
                const QByteArray start = frame->left(96);
                if (start.contains(head) && !start.contains("\"method\"")) {
                    if (ms)
                        *ms = msSince(timer);
                    return frame;
                }
                answerServerRequest(*frame);
            }
            if (m_process.state() != QProcess::Running)
                return std::nullopt;
            m_process.waitForReadyRead(50);
            m_buffer += m_process.readAllStandardOutput();
            m_process.readAllStandardError();
        }
        return std::nullopt;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        request(QStringLiteral("shutdown"), {}, nullptr, 5000);
        notify(QStringLiteral("exit"), {});
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    void write(const QJsonObject& message)
    {
        const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
        m_process.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    std::optional<QByteArray> takeFrame()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        qsizetype length = -1;
        for (const QByteArray& line : m_buffer.left(end).split('\n'))
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (length < 0 || m_buffer.size() < end + 4 + length)
            return std::nullopt;
        QByteArray frame = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return frame;
    }

    // The server's own requests (configuration, progress) get an empty answer.
    void answerServerRequest(const QByteArray& frame)
    {
        const QJsonObject message = QJsonDocument::fromJson(frame).object();
        if (message.contains("method") && message.contains("id"))
            write(QJsonObject{{"jsonrpc", "2.0"}, {"id", message.value("id")}, {"result", QJsonValue::Null}});
    }

    QProcess m_process;
    QByteArray m_buffer;
    int m_nextId = 1;
};

} // namespace

int main(int argc, char** argv)
{
    RoadBenchProgram program(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    if (!road::placeLanguageServers(cacheFolder))
        fail(QStringLiteral("no language servers in ") + cacheFolder + QStringLiteral(" (./dev installs them)"));

    std::vector<double> explicitTimes;
    std::vector<double> typedTimes;
    std::vector<double> serverTimes;
    std::vector<double> changedServerTimes;
    int version = 1;
    int entries = 0;
    {
        auto window = std::make_unique<host::MainWindow>();
        road::RoadWalk walk(*window, nullptr);
        if (const QString failed = walkToNewWebProject(walk, QStringLiteral("Bench Completion")); !failed.isEmpty())
            fail(failed);
        if (const QString failed = walk.openFromExplorer(page); !failed.isEmpty())
            fail(QStringLiteral("the road to the editor: ") + failed);
        const QString root = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
        OrvaneScrivEditorWidget* editor = walk.editor();
        // Typing starts once the project's servers are all up and the
        // editor's document is open on its own: a server that becomes ready
        // later binds the editor again in the middle of the rounds.
        const ControllerEditorLanguage& language = appContainer().read(editorLanguageController);
        if (!walk.waitFor([&] { return language.status() == EditorLanguageStatus::ready && editor->holdsLspAttachment()
                                       && editor->controller() && editor->controller()->language().documentOpen(); },
                          false, 4 * road::stepLimitMs))
            fail(QStringLiteral("the language servers did not become ready"));
        Scrivel* control = editor->control();
        ScrivelController* controller = editor->controller();
        ScrivelPopupList* list = control->completionList();
        if (!list)
            fail(QStringLiteral("the editor has no completion list"));
        ListPaintClock clock(list);
        const auto shown = [&] { return list->isVisible() && list->rowCount() > 0; };
        // No completion asked or on its way: a round starts from rest.
        const auto idle = [&] {
            ScrivelLanguageSession::Testing session(controller->language());
            return !session.lastCompletionKey() && !session.pendingCompletionPrefix();
        };
        const QString typedText = typedLines.join(u'\n');
        const auto caretAt = [&](int character) {
            const ScalarOffset caret = controller->selection().extentOffset;
            return controller->document().getLineAtOffset(caret) == caretLine
                   && caret - controller->document().getLineStartOffset(caretLine) == character;
        };
        const auto closeList = [&] {
            QTest::keyClick(control, Qt::Key_Escape);
            if (!walk.waitFor([&] { return !list->isVisible(); }, false, 10000))
                fail(QStringLiteral("Escape did not close the completion list"));
        };

        control->setFocus(); // a file just opened has its caret at the top
        for (const QString& line : typedLines) {
            QTest::keyClicks(control, line);
            QTest::keyClick(control, Qt::Key_Return);
        }
        QTest::keyClick(control, Qt::Key_Left); // back to just after "sample."
        // The server loads the project first: Ctrl+Space until the list comes.
        QElapsedTimer loading;
        loading.start();
        while (true) {
            QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
            if (walk.waitFor(shown, false, 3000))
                break;
            if (loading.elapsed() > 4 * road::stepLimitMs)
                fail(QStringLiteral("Ctrl+Space shows no completion list"));
        }
        entries = list->rowCount();
        closeList();

        // The peer on the same folder with the editor's text.
        RawLspClient peer;
        if (!peer.start(root))
            fail(QStringLiteral("the server did not start directly"));
        const QString rootUri = QUrl::fromLocalFile(root).toString() + QLatin1Char('/');
        const QString fileUri = QUrl::fromLocalFile(QDir(root).filePath(page)).toString();
        const QJsonObject completionCapability{
            {"completionItem", QJsonObject{{"snippetSupport", true}, {"labelDetailsSupport", true}}}};
        if (!peer.request(QStringLiteral("initialize"),
                          QJsonObject{{"processId", int(QCoreApplication::applicationPid())},
                                      {"rootUri", rootUri},
                                      {"workspaceFolders", QJsonArray{QJsonObject{{"uri", rootUri}, {"name", "workspace"}}}},
                                      {"capabilities", QJsonObject{{"textDocument", QJsonObject{{"completion", completionCapability}}}}}}))
            fail(QStringLiteral("the directly started server did not initialise"));
        peer.notify(QStringLiteral("initialized"), {});
        peer.notify(QStringLiteral("textDocument/didOpen"),
                    QJsonObject{{"textDocument", QJsonObject{{"uri", fileUri},
                                                             {"languageId", "typescriptreact"},
                                                             {"version", 1},
                                                             {"text", editor->text()}}}});
        const QJsonObject completion{{"textDocument", QJsonObject{{"uri", fileUri}}},
                                     {"position", QJsonObject{{"line", caretLine}, {"character", caretCharacter}}}};
        // Warm as the editor's server is: until it answers with entries.
        for (int warm = 0; warm < 3; ++warm)
            if (!peer.request(QStringLiteral("textDocument/completion"), completion))
                fail(QStringLiteral("the directly started server did not answer a completion"));

        for (int round = 0; round < rounds; ++round) {
            const auto timeEditor = [&] {
                if (!walk.waitFor(idle, false, 30000))
                    fail(QStringLiteral("round %1: a completion request did not end").arg(round + 1));
                if (!caretAt(caretCharacter) || !editor->text().startsWith(typedText))
                    fail(QStringLiteral("round %1: the caret or the typed text moved").arg(round + 1));
                clock.arm();
                QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
                if (!clock.waitPainted(30000))
                    fail(QStringLiteral("round %1: no completion list after Ctrl+Space").arg(round + 1));
                explicitTimes.push_back(*clock.paintedMs());
                closeList();
                // The typed ".": the list opens by itself after the typing pause.
                QTest::keyClick(control, Qt::Key_Backspace);
                if (!walk.waitFor([&] { return caretAt(caretCharacter - 1) && idle() && !list->isVisible(); }, false,
                                  30000))
                    fail(QStringLiteral("round %1: Backspace did not take the \".\" back").arg(round + 1));
                clock.arm();
                QTest::keyClick(control, Qt::Key_Period);
                if (!clock.waitPainted(30000))
                    fail(QStringLiteral("round %1: no completion list after a typed \".\"").arg(round + 1));
                typedTimes.push_back(*clock.paintedMs());
                closeList();
            };
            const auto timeServer = [&] {
                double ms = 0;
                if (!peer.request(QStringLiteral("textDocument/completion"), completion, &ms))
                    fail(QStringLiteral("round %1: the server did not answer").arg(round + 1));
                serverTimes.push_back(ms);
                // As after typing: the document's new version first, then the request.
                const QJsonObject change{
                    {"jsonrpc", "2.0"},
                    {"method", "textDocument/didChange"},
                    {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", fileUri}, {"version", ++version}}},
                                           {"contentChanges", QJsonArray{QJsonObject{{"text", editor->text()}}}}}}};
                if (!peer.request(QStringLiteral("textDocument/completion"), completion, &ms, 120000, change))
                    fail(QStringLiteral("round %1: the server did not answer after a change").arg(round + 1));
                changedServerTimes.push_back(ms);
            };
            if (round % 2 == 0) {
                timeEditor();
                timeServer();
            } else {
                timeServer();
                timeEditor();
            }
            std::printf("round %d: Ctrl+Space %.1f ms, typed \".\" %.1f ms, server %.1f ms (%.1f ms after a change)\n",
                        round + 1, explicitTimes.back(), typedTimes.back(), serverTimes.back(),
                        changedServerTimes.back());
        }
        peer.stop();
        window.reset();
    }
    endEverythingStarted();

    const double explicitMs = median(explicitTimes);
    const double typedMs = median(typedTimes);
    const double serverMs = median(serverTimes);
    const double changedServerMs = median(changedServerTimes);
    std::printf("completion in app/page.tsx (%d entries), medians of %d rounds:\n", entries, rounds);
    std::printf("  Ctrl+Space to the list painted: %.1f ms; the server's own answer: %.1f ms; "
                "the editor adds %.1f ms (ratio %.2f; aim: adds under 20 ms)\n",
                explicitMs, serverMs, explicitMs - serverMs, explicitMs / serverMs);
    std::printf("  typed \".\" to the list painted: %.1f ms; the server's answer after the same change: %.1f ms; "
                "the editor adds %.1f ms, of which its 100 ms typing pause is 100 (%.1f ms beside it)\n",
                typedMs, changedServerMs, typedMs - changedServerMs, typedMs - changedServerMs - 100.0);
    return 0;
}
