/*
 * Lets errors escape from slots, timers, queued calls, detached coroutines and widget builders,
 * and checks the record each leaves in the Errors collection of a temporary document store. The
 * fixture registers that store, points the crash helper at a Firestore sink and installs the
 * hooks; TearDown undoes the sink and the store in an order that lets late writes finish. A fake
 * clock drives the delays. Code 44990 marks framework errors and 44991 guarded-scope errors. Hooks
 * that end the process run in a helper program, whose store file is read once it has exited.
 */
#include "infra/clock/app_clock.h"
#include "infra/crash/app_crash_report_helper.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/common/ui_utils/crash/failed_part_view.h"

#include "firebase/store/local_document_backend.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/firestore_crash_report_sink.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "infra/clock/app_store_clock.h"
#include "infra/async_action_guard/async_action_guard.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "view/loading/loading_no_internet_view.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane::platform::firebase;
using namespace std::chrono_literals;

namespace {

// The parts of an Errors document that the tests compare.
struct Record {
    QString code;
    QString place;
    QString text;
};

// Runs the query to its end and returns the records in the order the store gives them. Tests that
// expect several records sort them first. A failed query fails the test and yields an empty list,
// so a check for no records cannot pass unnoticed on a broken store.
QList<Record> errorRecords(const std::shared_ptr<DocumentStore>& store)
{
    auto result = runTask(store->runQuery(Query(QStringLiteral("Errors"))));
    EXPECT_TRUE(result.ok());
    QList<Record> records;
    if (result.ok())
        for (const DocumentSnapshot& document : result.value().documents)
            records.append({document.data.value("errorCode").toString(), document.data.value("errorDescription").toString(),
                            document.data.value("exception").toString()});
    return records;
}

// Member order matters here: members are destroyed in reverse, so the sink goes before the log it
// writes to, the clock scope before its clock, and the temporary directory last, after the store
// and backend pointers.
class CrashHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The fake clock is already in force, since the members are constructed before SetUp runs.
        auto opened = LocalDocumentBackend::open(dir.filePath("documents.sqlite"), appStoreClock());
        ASSERT_TRUE(opened.ok());
        backend = opened.value();
        store = backend->storeActingAs(ActingUser::service());
        orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(store);
        // The sink is state shared by the whole process, so the one it replaces is kept for
        // TearDown to put back.
        previousSink = AppCrashReportHelper::setSink(&sink);
        // Runs again for each test in the same process, which works only because repeated installs
        // do not stack the handlers.
        AppCrashReportHelper::install();
    }
    void TearDown() override
    {
        // Put back first, so errors raised while draining no longer go to this fixture's sink. The
        // store stays registered until the drain is over, because pending writes still need it.
        AppCrashReportHelper::setSink(previousSink);
        // Writes the test did not wait for end before their log goes.
        drainEvents();
        orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    }

    QList<Record> records() { return errorRecords(store); }

    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> store;
    // The remote error log of this test, so no dedup carries over from another.
    FirestoreErrorLog errorLog;
    FirestoreCrashReportSink sink{errorLog};
    CrashReportSink* previousSink = nullptr;
};

const QString framework = QString::fromLatin1(AppCrashReportHelper::frameworkErrorPlace);
const QString zone = QString::fromLatin1(AppCrashReportHelper::zoneErrorPlace);

} // namespace

// Covers both ways a slot can run: directly inside a mouse event, and queued as an event of its
// own. In both cases the exception must stop at event delivery and leave the loop running.
TEST_F(CrashHooksTest, AnExceptionInASlotIsOneFrameworkReportAndTheLoopGoesOn)
{
    QWidget window;
    auto* button = new QPushButton("Save", &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("save handler failed");
    });
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();

    QObject sender;
    // Changing the object name is just a handy way to emit a signal. The window is the context
    // object of the queued connection, so the call is delivered to it, and the report names
    // QWidget and not the sender.
    QObject::connect(&sender, &QObject::objectNameChanged, &window,
                     [] { throw std::logic_error("queued slot failed"); }, Qt::QueuedConnection);
    sender.setObjectName("renamed");
    drainEvents();

    const QList<Record> found = records();
    ASSERT_EQ(found.size(), 2);
    for (const Record& record : found) {
        EXPECT_EQ(record.code, "44990");
        EXPECT_EQ(record.place, framework);
    }
    // Sorted by text, so the checks do not depend on the order of the records: "queued" comes
    // before "save".
    QStringList texts{found[0].text, found[1].text};
    texts.sort();
    EXPECT_TRUE(texts[0].startsWith("queued slot failed\nwhile delivering the event MetaCall to QWidget")) << texts[0].toStdString();
    // The report is the exception's text followed by the event and the class of the receiver. A
    // button emits clicked on release, hence MouseButtonRelease.
    EXPECT_TRUE(texts[1].startsWith("save handler failed\nwhile delivering the event MouseButtonRelease to QPushButton"))
        << texts[1].toStdString();

    // The application still delivers events to the same button.
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(clicks, 2);
}

TEST_F(CrashHooksTest, AnExceptionInATimerIsAFrameworkReport)
{
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&timer] {
        // Stopped before the throw; with an interval of 0 the timer would otherwise fire and throw
        // again on each pass of the loop.
        timer.stop();
        throw std::runtime_error("autosave tick failed");
    });
    timer.start();
    // Gives the timer and the write up to 50 short rounds and ends as soon as a record is there.
    for (int i = 0; i < 50 && records().isEmpty(); ++i)
        drainEvents(1);

    const QList<Record> found = records();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].code, "44990");
    EXPECT_TRUE(found[0].text.startsWith("autosave tick failed\nwhile delivering the event Timer to QTimer"));
}

TEST_F(CrashHooksTest, AnExceptionEscapingADetachedTaskOrQueuedCallIsAGuardedScopeReport)
{
    // The closure is a temporary that is gone while the coroutine still waits. That is fine here
    // because it captures nothing; captured values would dangle after the delay.
    GuardedScope::start([]() -> QCoro::Task<int> {
        auto delayTask = AppClock::instance().delay(1s);
        co_await delayTask;
        throw std::runtime_error("sync step failed after waiting");
    }());
    GuardedScope::post(nullptr, [] { throw std::runtime_error("queued call failed"); });
    drainEvents();
    // Only the posted call has failed so far; the task is still waiting on the fake clock.
    EXPECT_EQ(records().size(), 1);
    // Completes the one second delay, so the task resumes and throws.
    clock.advance(1s);

    QList<Record> found = records();
    ASSERT_EQ(found.size(), 2);
    std::sort(found.begin(), found.end(), [](const Record& a, const Record& b) { return a.text < b.text; });
    EXPECT_EQ(found[0].text, "queued call failed");
    EXPECT_EQ(found[1].text, "sync step failed after waiting");
    for (const Record& record : found) {
        EXPECT_EQ(record.code, "44991");
        EXPECT_EQ(record.place, zone);
    }
}

// Work that nobody awaits, started by a guarded button, a screen's action or a
// window hook, reports its escaping error with the guarded scope's code; the
// offline screen is usable again afterwards.
TEST_F(CrashHooksTest, UnawaitedWorkOfButtonsScreensAndWindowHooksIsReported)
{
    AsyncActionGuard guard;
    int presses = 0;
    // The count is raised before the first suspension, so it shows how often the action was
    // started, not how often it finished.
    const std::function<void()> press = guard.bindNullable([&presses]() -> QCoro::Task<void> {
        ++presses;
        auto delayTask2 = AppClock::instance().delay(1s);
        co_await delayTask2;
        throw std::runtime_error("button action failed");
    });
    press();
    press(); // still running: not started again
    EXPECT_TRUE(guard.isBusy());
    EXPECT_EQ(presses, 1);

    LoadingNoInternetView::Actions actions;
    actions.checkInternetConnection = []() -> QCoro::Task<bool> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // error then ends up in the returned task instead of being thrown at the caller.
        throw std::runtime_error("connectivity check failed");
        co_return false;
    };
    actions.popNoInternetOverlay = [] { return true; };
    actions.restart = []() -> QCoro::Task<void> { co_return; };
    LoadingNoInternetView offline(actions);
    auto* reconnect = offline.findChild<QPushButton*>("reconnectButton");
    ASSERT_NE(reconnect, nullptr);
    reconnect->click();

    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested([]() -> QCoro::Task<void> {
        throw std::runtime_error("close handler failed");
        co_return;
    });
    OrvaneDesktopWindowCloseGate gate(nullptr, nullptr, {});
    gate.onWindowClose();
    // The handler is static and would otherwise stay set for later tests. The close above has
    // already been requested by then.
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested({});

    drainEvents();
    // The button's action is the only one with a delay. Its error appears after this step, and the
    // second drain lets the remaining work finish.
    clock.advance(1s);
    drainEvents();
    // A failed action must release the guard as well, or the button would stay blocked.
    EXPECT_FALSE(guard.isBusy());
    EXPECT_TRUE(reconnect->isEnabled());
    QList<Record> found = records();
    // Alphabetical order gives button, close, connectivity, whichever failed first.
    std::sort(found.begin(), found.end(), [](const Record& a, const Record& b) { return a.text < b.text; });
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].text, "button action failed");
    EXPECT_EQ(found[1].text, "close handler failed");
    EXPECT_EQ(found[2].text, "connectivity check failed");
    for (const Record& record : found) {
        EXPECT_EQ(record.code, "44991");
        EXPECT_EQ(record.place, zone);
    }
}

TEST_F(CrashHooksTest, IgnorableErrorsAreNotReported)
{
    QObject target;
    // The queued calls run after this loop has ended. Capturing the pointer by value is enough,
    // since string literals live as long as the program.
    for (const char* text : {"LSP connection closed", "write failed: Broken pipe"})
        QMetaObject::invokeMethod(&target, [text] { throw std::runtime_error(text); }, Qt::QueuedConnection);
    // The ignorable phrase is followed by more text here, and in "write failed: Broken pipe" above
    // it comes after a prefix, so a match on part of the text must do.
    GuardedScope::post(nullptr, [] { throw std::runtime_error("HTTP/2 error: Connection error (stream reset)"); });
    drainEvents();
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(CrashHooksTest, ASecondInstallDoesNotChainTheHandlersTwice)
{
    // SetUp has already installed the hooks, so these are the second and third calls.
    AppCrashReportHelper::install();
    AppCrashReportHelper::install();
    MessageCapture console;
    QObject target;
    QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("once only"); }, Qt::QueuedConnection);
    drainEvents();
    // The kept handler prints once, and the error log is asked once.
    EXPECT_EQ(console.startingWith("once only\n").size(), 1);
    // The form in which the error log prints a report: code in brackets, place, then text.
    EXPECT_EQ(console.startingWith("[44990] " + framework + ": once only").size(), 1);
    EXPECT_EQ(records().size(), 1);
}

TEST_F(CrashHooksTest, ReportsGoToTheSinkGivenAtStartUpAndArePrintedWithoutOne)
{
    // Keeps each report as one string, its parts joined by a bar, with "(none)" where no stack was
    // given.
    struct RecordingSink final : CrashReportSink {
        QStringList written;
        QCoro::Task<void> writeCrashReport(QString code, QString place, QString errorText,
                                           std::optional<QString> stackText) override
        {
            written << QStringList{code, place, errorText, stackText.value_or("(none)")}.join(QStringLiteral("|"));
            co_return;
        }
    } sink;
    // Swaps the sink for one block and restores the earlier one at its end, also when an assertion
    // leaves the test early.
    struct SinkScope {
        explicit SinkScope(CrashReportSink* sink) : previous(AppCrashReportHelper::setSink(sink)) {}
        ~SinkScope() { AppCrashReportHelper::setSink(previous); }
        CrashReportSink* previous;
    };
    {
        const SinkScope scope(&sink);
        runTask(AppCrashReportHelper::report("41", "Sync.save", "disk error", QString("at save()")));
        runTask(AppCrashReportHelper::report("42", "Sync.save", "write failed: Broken pipe"));
        // Two reports were made, but the broken pipe is ignorable and is dropped before it reaches
        // the sink.
        EXPECT_EQ(sink.written, QStringList{"41|Sync.save|disk error|at save()"});
    }
    {
        // With no sink set, a report is printed to the console and written nowhere else.
        const SinkScope scope(nullptr);
        MessageCapture console;
        runTask(AppCrashReportHelper::report("43", "Sync.load", "nowhere to go"));
        EXPECT_EQ(console.startingWith("[43] Sync.load: nowhere to go").size(), 1);
    }
    // The fixture's Firestore sink was replaced during all three reports, so the store has stayed
    // empty.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(CrashHooksTest, AFailedPartIsReplacedByTheNoticeAndReportedTwice)
{
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* healthy = new QLabel("Projects", &screen);
    layout->addWidget(healthy);
    // The builder's exception does not get out: a notice comes back in place of the part, already
    // a child of the screen, and can go into the layout like any other widget.
    QWidget* part = FailedPartView::guardedBuild(
        []() -> QWidget* { throw std::runtime_error("chart data is missing"); }, &screen, "the usage chart");
    layout->addWidget(part);

    auto* notice = qobject_cast<FailedPartView*>(part);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->shownText(), FailedPartView::noticeText);
    EXPECT_EQ(notice->parentWidget(), &screen);
    EXPECT_EQ(healthy->text(), "Projects");

    QList<Record> found = records();
    ASSERT_EQ(found.size(), 2);
    QStringList places{found[0].place, found[1].place};
    // The same error is reported under two places. Sorting puts them in the order of the expected
    // list.
    places.sort();
    EXPECT_EQ(places, (QStringList{QString::fromLatin1(AppCrashReportHelper::failedPartPlace), framework}));
    for (const Record& record : found) {
        EXPECT_EQ(record.code, "44990");
        // The third argument of guardedBuild ends up in the report, after "while building".
        EXPECT_EQ(record.text, "chart data is missing\nwhile building the usage chart\nlibrary: widgets");
    }

    // A part that builds is kept as it is.
    auto* label = new QLabel("ok");
    // The very widget the builder returned comes back, and it too becomes a child of the screen
    // although it was made without a parent.
    EXPECT_EQ(FailedPartView::guardedBuild([label] { return label; }, &screen, "a label"), label);
    EXPECT_EQ(label->parentWidget(), &screen);
}

TEST_F(CrashHooksTest, AFullDiskInTheGuardedScopeShowsTheNoticeAndIsReported)
{
    QStringList notices;
    // The helper keeps its state across tests, so it is reset before notices are counted.
    DiskSpaceNoticeHelper::reset();
    DiskSpaceNoticeHelper::setNoticeSink([&](const QString& message) { notices << message; });
    // Calls the guarded scope's report function directly; no exception is needed. The message is
    // matched for the full disk and is still written as an ordinary 44991 record.
    AppCrashReportHelper::reportZoneError("write /projects/a/main.dart: No space left on device", "#0 save");
    // The sink refers to the local list, so it is removed before that list goes away.
    DiskSpaceNoticeHelper::setNoticeSink({});
    EXPECT_EQ(notices.size(), 1);
    const QList<Record> found = records();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].code, "44991");
}

TEST(CrashReportFilter, IgnorableTexts)
{
    struct Case {
        const char* error;
        const char* stack;
        bool ignorable;
    };
    // Most rows are ignorable by the error text alone. "RenderBox was not laid out" also needs
    // SelectionContainer or SelectableRegion in the stack: the same error from EditorRenderBox is
    // reported, and so is a stack that names SelectionContainer without that error.
    const Case cases[] = {
        {"LSP connection closed", "", true},
        {"QAbstractSocket: Unable to write", "", true},
        {"Broken pipe", "", true},
        {"The pipe is being closed.", "", true},
        {"UndoRedoController was used after being disposed.", "", true},
        {"HTTP/2 error: Connection error", "", true},
        {"RenderBox was not laid out: box#1", "#3 SelectionContainer.measure", true},
        {"RenderBox was not laid out: box#1", "#3 SelectableRegion.update", true},
        {"RenderBox was not laid out: box#1", "#3 EditorRenderBox.layout", false},
        {"", "SelectionContainer", false},
        {"null value", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppCrashReportHelper::isIgnorable(c.error, c.stack), c.ignorable) << c.error << " / " << c.stack;
}

// The hooks that end the process: the report is written before it ends.
TEST(CrashHooksThatEndTheProcess, TerminateAndFatalMessagesAreReportedFirst)
{
    struct Case {
        const char* mode;
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"terminate", "44992", "worker state is corrupt"},
        {"fatal", "44990", "layout invariant broken: negative width"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString storeFile = dir.filePath("documents.sqlite");
        // Both modes end the process they run in, so they need one of their own. Each case gets a
        // new directory, which keeps its record apart from the other's.
        QProcess helper;
        helper.start(CRASH_HOOK_HELPER, {c.mode, storeFile});
        ASSERT_TRUE(helper.waitForFinished(30000)) << c.mode;
        // Tells a real crash from the helper's own exit with code 2, which it uses for wrong
        // arguments or a store it cannot open and which counts as a normal exit.
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << c.mode;

        // Opened only once the helper has ended. A record found now must have reached the file
        // before the process died, as nothing in memory survived it.
        auto opened = LocalDocumentBackend::open(storeFile);
        ASSERT_TRUE(opened.ok());
        const QList<Record> found = errorRecords(opened.value()->storeActingAs(ActingUser::service()));
        // Exactly one record: ending the process must not report the same failure a second time.
        // The helper's error output is added to explain a failure.
        ASSERT_EQ(found.size(), 1) << c.mode << ": " << helper.readAllStandardError().toStdString();
        EXPECT_EQ(found[0].code, c.code);
        // Only the start is compared, as the report may go on after the message.
        EXPECT_TRUE(found[0].text.startsWith(c.text)) << found[0].text.toStdString();
    }
}
