// Opening a chat of 10,000 messages as a user does, through the program's
// real window offscreen: a new basic web project, then a stored chat of
// 10,000 messages (user prompts and Markdown answers with lists and code)
// written to the embedded backend; the chat is selected as the history menu
// selects it, and timed until its last message is painted in the panel's
// transcript. The transcript is then scrolled from the bottom to the top by
// the wheel, about a page a frame, each frame timed from its wheel event to
// its paint; a frame over 16 ms misses the frame rate. Then 600 frames of a
// steady wheel, a notch a frame, down from the top, back to back.
//
// The scroll to the top runs twice a round, each on a chat of its own opened
// the same way. At 60 frames a second, as the display paces a fling: a frame
// starts 16.67 ms after the previous one started (at once when that one ran
// over), and until then the UI thread waits in the event loop, so that what
// the background work posts (finished parses) is delivered between frames as
// in the program; the wait is not timed. And back to back: each wheel event
// sent as soon as the previous frame painted, with no idle time between
// frames. Of both runs the bench also counts the rows painted in view as the
// loading stand-in ("Loading message…"), and of the paced one the frames that
// started over 4 ms late because what ran in the wait outlasted it. Of both
// runs' frames over 16 ms it tells how their time divides: the UI thread's own
// processor time, the process's other threads' (the background parses among
// them), and the rest (other processes on the core, waits); and by step: the
// wheel event, the events it left queued, the paint.
//
// The peer, in the same run and process: reading the same messages from the
// store alone, with one query of the chat's messages newest first (the
// store's read, no display); and the chat reader the panel uses
// (MessageFirestorePersistenceHelper's listing and load) on the same chat.
// Three rounds, new chats each, ours and the peer taking turns; medians.
//
// The floors, in the same run: of the open, the store's read plus one screen
// of the newest messages made by the panel's row factory, laid out and
// painted; of a scroll frame, one screen of rows the list has not built, made,
// laid out and painted alone (no list, no rows built ahead), at 40 places
// through the chat. And the plain toolkit's list: a QListView of the same
// messages, each row a text document laid out and painted by its delegate,
// opened to its last row after the store's read and scrolled to the top the
// same two ways.
//
//   bench_chat_scale [MESSAGES]   (default 10,000)
// Needs the machine's node, npm and git, and the sidecar's packages.

#include "main_window.h"
#include "road_walk.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/message/message_firestore_persistence_helper.h"
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_app.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "common/bench_figures.h"
#include "common/road_bench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <vector>

using namespace orvane::platform::firebase;

namespace {

int messageCount = 10000;
constexpr int rounds = 3;
constexpr int openLimitMs = 120000;
constexpr double frameBudgetMs = 16.0;
// The frame interval at 60 frames a second, and the lateness of a frame's
// start counted as late.
constexpr qint64 frameIntervalNs = 16'666'667;
constexpr qint64 lateStartNs = 4'000'000;

[[noreturn]] void fail(const QString& why) { failBench("bench_chat_scale", why); }

double msOf(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

template <class T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await task); }();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

// The message of position `index` (0 the oldest): prompts and answers in
// turn, the answers of varying length with a list and a code block.
MessageModel messageAt(const QString& projectId, const QString& chatId, int index, const QDateTime& start)
{
    MessageModel message;
    message.uid = QStringLiteral("msg%1").arg(index, 6, 10, QLatin1Char('0'));
    message.projectId = projectId;
    message.chatId = chatId;
    message.createdAt = start.addSecs(index * 30);
    if (index % 2 == 0) {
        message.role = MessageRole::user;
        message.content = QStringLiteral("Step %1: make the header sticky and keep the search field in it.").arg(index);
        return message;
    }
    message.role = MessageRole::assistant;
    QString text = QStringLiteral("Done with step %1. The header now stays on top while the page scrolls.\n\n").arg(index);
    for (int item = 0; item < 1 + index % 4; ++item)
        text += QStringLiteral("- `components/Header%1.tsx`: the wrapper gets `position: sticky` and a shadow.\n").arg(item);
    if (index % 3 == 1)
        text += QStringLiteral("\n```tsx\nexport function Header() {\n  return <header className=\"sticky top-0\">"
                               "<Search /></header>;\n}\n```\n");
    text += QStringLiteral("\nThe search field keeps its width on small screens.\n");
    message.content = text;
    return message;
}

// A stored chat of `count` messages; its id. `name` tells the chats of one
// round apart.
QString writeChat(const QString& projectId, int round, int count, const QString& name = {})
{
    const QString chatId = QStringLiteral("bench-chat-%1%2").arg(round).arg(name);
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addDays(round);
    const QString messages = QStringLiteral("Projects/%1/Chats/%2/Messages").arg(projectId, chatId);
    constexpr int perBatch = 400;
    for (int first = 0; first < count; first += perBatch) {
        QList<FirestoreDocumentSet> sets;
        for (int i = first; i < std::min(count, first + perBatch); ++i) {
            const MessageModel message = messageAt(projectId, chatId, i, start);
            sets.append({message.uid, message.toMap(MessageModel::Form::store)});
        }
        if (!wait(CRUDFirestore::commitDocumentSets(messages, sets)))
            fail(QStringLiteral("cannot write the chat's messages"));
    }
    ChatSessionModel chat;
    chat.uid = chatId;
    chat.projectId = projectId;
    chat.title = QStringLiteral("Long chat %1").arg(round + 1);
    chat.createdAt = start;
    chat.updatedAt = start.addSecs(count * 30);
    chat.lastMessageAt = start.addSecs((count - 1) * 30);
    if (!wait(CRUDFirestore::setDocument(QStringLiteral("Projects/%1/Chats").arg(projectId), chat.toMap(),
                                         chatId)))
        fail(QStringLiteral("cannot write the chat"));
    return chatId;
}

// Paint events that reach a widget below `row`; and the loading stand-ins
// painted (a widget only gets a paint event where it shows in the window).
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
    void watch(QWidget* row)
    {
        m_row = row;
        m_painted = false;
    }
    bool painted() const { return m_painted; }
    // The stand-ins painted since the last call, each once.
    int takeStandIns()
    {
        const int painted = int(m_standIns.size());
        m_standIns.clear();
        return painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (m_row && (widget == m_row || m_row->isAncestorOf(widget)))
            m_painted = true;
        if (const auto* standIn = qobject_cast<AiLoadingAssistantMessagePlaceholder*>(widget);
            standIn && standIn->showsSpinner())
            m_standIns.insert(standIn);
        return false;
    }

private:
    QPointer<QWidget> m_row;
    bool m_painted = false;
    std::set<const QObject*> m_standIns;
};

// How the wheel events follow each other: each as soon as the previous frame
// painted, or at 60 frames a second with the event loop waiting between them.
enum class Pace { backToBack, sixtyASecond };

// Starts the frames of a run at their pace. Paced, a frame starts
// frameIntervalNs after the previous frame started, or at once when that
// frame ran over; until then the event loop runs (a timer to the last whole
// millisecond, then events only), untimed.
class FramePacer {
public:
    explicit FramePacer(Pace pace) : m_pace(pace) { m_clock.start(); }
    void startFrame()
    {
        if (m_pace == Pace::sixtyASecond && m_started) {
            const qint64 due = m_lastStart + frameIntervalNs;
            if (const qint64 wholeMs = (due - m_clock.nsecsElapsed()) / 1'000'000; wholeMs > 0) {
                QEventLoop loop;
                QTimer::singleShot(int(wholeMs), Qt::PreciseTimer, &loop, &QEventLoop::quit);
                loop.exec();
            }
            while (m_clock.nsecsElapsed() < due)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (m_clock.nsecsElapsed() - due > lateStartNs)
                ++m_lateStarts;
        }
        m_started = true;
        m_lastStart = m_clock.nsecsElapsed();
    }
    int lateStarts() const { return m_lateStarts; }

private:
    Pace m_pace;
    QElapsedTimer m_clock;
    bool m_started = false;
    qint64 m_lastStart = 0;
    int m_lateStarts = 0;
};

struct OpenFigures {
    double lastPainted = 0; // select to the last message painted
    double allRows = 0;     // select to every message in the list
};

// The newest message's row is built, inside the viewport and painted.
bool lastMessagePainted(AiChatMessageListWidget* list, PaintWatch& paints, int count)
{
    if (list->childCount() < 1)
        return false;
    const auto& messages = appContainer().read(aiAssistantController).messages();
    if (messages.isEmpty() || messages.last().uid != QStringLiteral("msg%1").arg(count - 1, 6, 10, QLatin1Char('0')))
        return false;
    QWidget* row = list->builtRow(list->keyForIndex(list->childCount() - 1));
    if (!row || !row->isVisible())
        return false;
    const QRect inViewport(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    if (!inViewport.intersects(list->viewport()->rect()))
        return false;
    if (!paints.painted()) {
        paints.watch(row);
        return false;
    }
    return true;
}

OpenFigures openOurs(AiChatMessageListWidget* list, PaintWatch& paints, const QString& chatId, int count)
{
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    QElapsedTimer timer;
    timer.start();
    paints.watch(nullptr);
    assistant.selectChat(chatId);
    OpenFigures figures;
    while (!lastMessagePainted(list, paints, count)) {
        if (timer.elapsed() > openLimitMs)
            fail(QStringLiteral("the last message is not painted after %1 ms (%2 rows, %3 messages)")
                     .arg(timer.elapsed())
                     .arg(list->childCount())
                     .arg(assistant.messages().size()));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    figures.lastPainted = msOf(timer);
    while (list->childCount() < count) {
        if (timer.elapsed() > openLimitMs)
            fail(QStringLiteral("the list holds %1 of %2 messages").arg(list->childCount()).arg(count));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    figures.allRows = msOf(timer);
    // Whatever the load left queued runs before the scroll.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return figures;
}

// Of the frames over 16 ms: their time in all, the UI thread's own processor
// time in them, the process's other threads' (the parses among them), and how
// many the UI thread's own work alone would have kept within 16 ms; and their
// time in their three steps: the wheel event, the events it left queued, the
// paint. In ms.
struct SlowFrames {
    double wall = 0;
    double ui = 0;
    double otherThreads = 0;
    int withinOnItsOwn = 0;
    double wheel = 0;
    double queued = 0;
    double paint = 0;

    SlowFrames& operator+=(const SlowFrames& other)
    {
        wall += other.wall;
        ui += other.ui;
        otherThreads += other.otherThreads;
        withinOnItsOwn += other.withinOnItsOwn;
        wheel += other.wheel;
        queued += other.queued;
        paint += other.paint;
        return *this;
    }
};

struct ScrollFigures {
    int frames = 0;
    int over = 0;
    double longest = 0;
    double medianFrame = 0;
    std::vector<double> times; // every frame, in ms
    int standIns = 0;          // stand-in rows painted, summed over the frames
    int framesWithStandIns = 0;
    int lateStarts = 0;        // paced frames started over lateStartNs late
    SlowFrames slow;
};

// The processor time of the calling thread or of the whole process, in ms.
double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The frame below which `share` of the frames fall (the nearest rank); 0 for none.
double percentile(std::vector<double> frames, double share)
{
    if (frames.empty())
        return 0;
    std::sort(frames.begin(), frames.end());
    const auto rank = std::size_t(std::ceil(share * double(frames.size())));
    return frames[std::clamp<std::size_t>(rank, 1, frames.size()) - 1];
}

// The figures of a run of frames.
ScrollFigures figuresOf(std::vector<double> frames)
{
    ScrollFigures figures;
    figures.frames = int(frames.size());
    for (double frame : frames)
        if (frame > frameBudgetMs)
            ++figures.over;
    figures.longest = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    figures.medianFrame = median(frames);
    figures.times = std::move(frames);
    return figures;
}

// From the bottom to the top, about a page a frame, as the wheel scrolls, at
// `pace`; each frame from its wheel event to its paint.
ScrollFigures scrollToTop(AiChatMessageListWidget* list, Pace pace, PaintWatch& paints)
{
    std::vector<double> frames;
    FramePacer pacer(pace);
    int standIns = 0;
    int framesWithStandIns = 0;
    // The stand-ins of a frame: those painted from its start to the next
    // frame's start, the wait between them included.
    const auto tally = [&] {
        if (const int painted = paints.takeStandIns(); painted > 0) {
            standIns += painted;
            ++framesWithStandIns;
        }
    };
    paints.takeStandIns();
    SlowFrames slow;
    QScrollBar* bar = list->verticalScrollBar();
    const int page = std::max(1, list->viewport()->height());
    const int perNotch = std::max(1, bar->singleStep() * QApplication::wheelScrollLines());
    const int angle = 120 * std::max(1, page / perNotch);
    const QPoint at = list->viewport()->rect().center();
    const QString firstKey = list->keyForIndex(0);
    int still = 0;
    for (int guard = 0; guard < 100000 && still < 50; ++guard) {
        if (bar->value() == 0 && list->builtRow(firstKey))
            break;
        pacer.startFrame();
        tally();
        const int before = bar->value();
        const double uiBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        const double wheelDone = msOf(timer);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double queuedDone = msOf(timer);
        list->viewport()->repaint();
        frames.push_back(msOf(timer));
        if (frames.back() > frameBudgetMs) {
            const double ui = cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiBefore;
            slow.wheel += wheelDone;
            slow.queued += queuedDone - wheelDone;
            slow.paint += frames.back() - queuedDone;
            slow.wall += frames.back();
            slow.ui += ui;
            slow.otherThreads += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore - ui;
            if (ui <= frameBudgetMs)
                ++slow.withinOnItsOwn;
        }
        still = bar->value() < before ? 0 : still + 1;
        if (frames.size() % 1000 == 0)
            std::fprintf(stderr, "  frame %zu: at %d of %d, last frame %.1f ms\n", frames.size(), bar->value(),
                         bar->maximum(), frames.back());
    }
    if (bar->value() != 0)
        fail(QStringLiteral("the transcript stops at %1 of %2 on its way to the top").arg(bar->value()).arg(bar->maximum()));
    tally();
    ScrollFigures figures = figuresOf(std::move(frames));
    figures.standIns = standIns;
    figures.framesWithStandIns = framesWithStandIns;
    figures.lateStarts = pacer.lateStarts();
    figures.slow = slow;
    return figures;
}

// What the frames over 16 ms were made of, for the summary.
void printShares(const SlowFrames& sums, int over)
{
    const double wall = std::max(1e-9, sums.wall);
    std::printf("  of the frames over 16 ms (%.0f ms in all): the UI thread's own work %.0f%%, the process's other "
                "threads (the parses among them) %.0f%%, the rest (other processes, waits) %.0f%%; %d of the %d were "
                "within 16 ms in the UI thread's own time; by step: the wheel event %.0f%%, the events it left "
                "queued %.0f%%, the paint %.0f%%\n",
                sums.wall, 100 * sums.ui / wall, 100 * sums.otherThreads / wall,
                100 * std::max(0.0, wall - sums.ui - sums.otherThreads) / wall, sums.withinOnItsOwn, over,
                100 * sums.wheel / wall, 100 * sums.queued / wall, 100 * sums.paint / wall);
}

// A steady wheel, one notch a frame for `frames` frames, down from the top;
// each frame from its wheel event to its paint.
ScrollFigures wheelDown(AiChatMessageListWidget* list, int count)
{
    std::vector<double> frames;
    const QPoint at = list->viewport()->rect().center();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        list->viewport()->repaint();
        frames.push_back(msOf(timer));
    }
    return figuresOf(std::move(frames));
}

// The floor of a frame of the page-a-frame scroll: one screen of rows the
// list has not built, made by the panel's own row factory at the list's width,
// laid out and painted, with nothing else (no list, no scroll range, no rows
// built ahead). Screens at `samples` places through the chat; the median and
// the longest, in ms.
struct ScreenFigures {
    double median = 0;
    double longest = 0;
};

// One screen of rows from message `first` on (or, with `newest`, the screen
// that ends with the last message), made, laid out and painted; in ms.
double screenOfNewRows(AiMessageRowFactory& factory, const QList<MessageModel>& messages, QSize size, int first,
                       bool newest)
{
    QElapsedTimer timer;
    timer.start();
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(size);
    int y = AiChatMessageListWidget::topPadding;
    for (int n = 0; n < messages.size() && y < size.height(); ++n) {
        const int i = newest ? int(messages.size()) - 1 - n : first + n;
        if (i < 0 || i >= messages.size())
            break;
        auto* frame = new QWidget(&host);
        auto* layout = new QVBoxLayout(frame);
        layout->setSpacing(0);
        const int inset = messages[i].role == MessageRole::user ? AiChatMessageListWidget::userRowInset : 0;
        layout->setContentsMargins(inset, 0, inset, AiChatMessageListWidget::rowSpaceBelow);
        layout->addWidget(factory.createMessageRow(messages[i]));
        layout->activate();
        const int height = frame->hasHeightForWidth() ? frame->heightForWidth(size.width()) : frame->sizeHint().height();
        frame->setGeometry(0, newest ? size.height() - y - height : y, size.width(), height);
        y += height;
    }
    host.show();
    host.repaint();
    return msOf(timer);
}

ScreenFigures screensOfNewRows(AiChatMessageListWidget* list, int samples)
{
    const QList<MessageModel> messages = appContainer().read(aiAssistantController).messages();
    const QSize size = list->viewport()->size();
    const std::shared_ptr<AiFileDiffCardSide> fileDiffs = aiFileDiffAppNeighbours(editorAppControllers());
    const AiMessageViewServicesOfAssistant services(appContainer().read(aiAssistantController),
                                                    appContainer().read(ideSessionController), fileDiffs->cards());
    AiMessageRowFactoryOfApplication factory(services);
    std::vector<double> screens;
    for (int sample = 0; sample < samples && !messages.isEmpty(); ++sample) {
        const int first = int(qint64(messages.size() - 1) * sample / std::max(1, samples - 1));
        screens.push_back(screenOfNewRows(factory, messages, size, first, false));
    }
    ScreenFigures figures;
    figures.median = median(screens);
    figures.longest = screens.empty() ? 0 : *std::max_element(screens.begin(), screens.end());
    return figures;
}

// The plain toolkit's list, the floor a program gets from the platform: a
// QListView of the same texts (the answers' Markdown read by QTextDocument),
// each row a text document laid out at the view's width by its delegate, in a
// view of the transcript's size. Timed from the model given to the last row
// painted, then scrolled to the top as ours is.
class DocumentRowDelegate final : public QStyledItemDelegate {
public:
    explicit DocumentRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    void setWidth(int width) { m_width = width; }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        QTextDocument document;
        fill(document, index);
        return {m_width, int(std::ceil(document.size().height())) + AiChatMessageListWidget::rowSpaceBelow};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTextDocument document;
        fill(document, index);
        painter->save();
        painter->translate(option.rect.topLeft());
        document.drawContents(painter, QRectF(0, 0, option.rect.width(), option.rect.height()));
        painter->restore();
    }

private:
    void fill(QTextDocument& document, const QModelIndex& index) const
    {
        if (index.data(Qt::UserRole).toBool())
            document.setMarkdown(index.data().toString());
        else
            document.setPlainText(index.data().toString());
        document.setTextWidth(m_width);
    }
    int m_width = 400;
};

struct PlainFigures {
    double open = 0;
    ScrollFigures scroll;  // back to back
    ScrollFigures paced;   // at 60 frames a second
};

// The plain list from where it is to the top, about a page a frame, at `pace`.
ScrollFigures plainScrollToTop(QListView& view, Pace pace)
{
    std::vector<double> frames;
    FramePacer pacer(pace);
    QScrollBar* bar = view.verticalScrollBar();
    const int page = std::max(1, view.viewport()->height());
    const int perNotch = std::max(1, bar->singleStep() * QApplication::wheelScrollLines());
    const int angle = 120 * std::max(1, page / perNotch);
    const QPoint at = view.viewport()->rect().center();
    for (int guard = 0; guard < 100000 && bar->value() > 0; ++guard) {
        pacer.startFrame();
        QElapsedTimer frame;
        frame.start();
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        view.viewport()->repaint();
        frames.push_back(msOf(frame));
    }
    ScrollFigures figures = figuresOf(std::move(frames));
    figures.lateStarts = pacer.lateStarts();
    return figures;
}

PlainFigures plainToolkitList(const QList<MessageModel>& oldestFirst, QSize size)
{
    QListView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.verticalScrollBar()->setSingleStep(40);
    view.resize(size);
    auto* delegate = new DocumentRowDelegate(&view);
    view.setItemDelegate(delegate);
    view.show();
    QCoreApplication::processEvents();
    delegate->setWidth(view.viewport()->width());
    QStandardItemModel model;
    QElapsedTimer timer;
    timer.start();
    for (const MessageModel& message : oldestFirst) {
        auto* item = new QStandardItem(message.content);
        item->setData(message.role == MessageRole::assistant, Qt::UserRole);
        item->setEditable(false);
        model.appendRow(item);
    }
    view.setModel(&model);
    view.scrollToBottom();
    view.viewport()->repaint();
    PlainFigures figures;
    figures.open = msOf(timer);
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    settle();
    figures.scroll = plainScrollToTop(view, Pace::backToBack);
    // Back to the bottom for the paced run; every row's size is known to
    // the view by now, as it is for the first run from its open.
    view.scrollToBottom();
    view.viewport()->repaint();
    settle();
    figures.paced = plainScrollToTop(view, Pace::sixtyASecond);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    RoadBenchProgram program(argc, argv);
    if (argc > 1)
        messageCount = std::max(2, QString::fromLocal8Bit(argv[1]).toInt());

    host::MainWindow window;
    road::RoadWalk walk(window, nullptr);
    if (const QString failed = walkToNewWebProject(walk, QStringLiteral("Bench Chats")); !failed.isEmpty())
        fail(failed);
    const auto& project = appContainer().read(projectController).selectedProject();
    if (!project)
        fail(QStringLiteral("no project is selected"));
    const QString projectId = project->uid;
    auto* panel = qobject_cast<QWidget*>(walk.top<ProjectEditorView>()->shell()->assistant());
    AiChatMessageListWidget* list = panel ? panel->findChild<AiChatMessageListWidget*>() : nullptr;
    if (!list)
        fail(QStringLiteral("the assistant panel has no transcript"));
    std::shared_ptr<DocumentStore> store = orvane::platform::PluginRegistry::instance().service<DocumentStore>();
    if (!store)
        fail(QStringLiteral("no document store"));

    PaintWatch paints(&window);
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    std::vector<double> painted, allRows, storeReads, helperReads, longestFrames, medianFrames;
    std::vector<double> notchLongest, notchMedian, screenMedians, screenLongest, openFloors;
    std::vector<double> plainOpens, plainMedians, plainLongest;
    std::vector<double> pacedLongest, pacedMedians, plainPacedMedians, plainPacedLongest;
    // Every frame of every round, for the 99th percentiles.
    std::vector<double> scrollTimes, plainTimes, notchTimes, pacedTimes, plainPacedTimes;
    ScrollFigures pacedSums, backSums, plainPacedSums; // the counts, summed over the rounds
    int plainOver = 0;
    int plainFrames = 0;
    int notchOver = 0;
    int notchFrames = 0;
    int framesOver = 0;
    int frameCount = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto inHistory = [&](const QString& chatId) {
            if (!walk.waitFor([&] {
                    for (const ChatSessionModel& chat : assistant.chatHistorySessions())
                        if (chat.uid == chatId)
                            return true;
                    return false;
                }, false))
                fail(QStringLiteral("the chat does not reach the history"));
        };
        std::fprintf(stderr, "writing a chat of %d messages\n", messageCount);
        const QString chatId = writeChat(projectId, round, messageCount);
        const QString path = QStringLiteral("Projects/%1/Chats/%2/Messages").arg(projectId, chatId);
        inHistory(chatId);

        // The peer first in odd rounds, so that both meet the same caches;
        // each side starts once what the other left running has settled.
        const auto settle = [] {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        const auto peer = [&] {
            settle();
            QElapsedTimer timer;
            timer.start();
            Query query(path);
            query.orderings.append({QStringLiteral("createdAt"), true});
            const auto result = wait(store->runQuery(query));
            if (!result.ok() || result.value().documents.size() != qsizetype(messageCount))
                fail(QStringLiteral("the store's read gave %1 messages")
                         .arg(result.ok() ? result.value().documents.size() : -1));
            storeReads.push_back(msOf(timer));
            timer.restart();
            const auto docs = wait(MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(path));
            const auto messages = wait(MessageFirestorePersistenceHelper::loadMessagesProgressive(path, {}, docs));
            if (messages.size() != qsizetype(messageCount))
                fail(QStringLiteral("the chat reader gave %1 messages").arg(messages.size()));
            helperReads.push_back(msOf(timer));
            // The floor of the open: the store's read, then one screen of the
            // newest messages made and painted.
            QList<MessageModel> newest(messages.cbegin(), messages.cbegin() + std::min<qsizetype>(60, messages.size()));
            std::reverse(newest.begin(), newest.end());
            const std::shared_ptr<AiFileDiffCardSide> fileDiffs = aiFileDiffAppNeighbours(editorAppControllers());
            const AiMessageViewServicesOfAssistant services(appContainer().read(aiAssistantController),
                                                            appContainer().read(ideSessionController),
                                                            fileDiffs->cards());
            AiMessageRowFactoryOfApplication factory(services);
            openFloors.push_back(storeReads.back()
                                 + screenOfNewRows(factory, newest, list->viewport()->size(), 0, true));
            // The plain toolkit's list of the same messages, after the same read.
            const QList<MessageModel> oldestFirst(messages.crbegin(), messages.crend());
            const PlainFigures plain = plainToolkitList(oldestFirst, list->viewport()->size());
            plainOpens.push_back(storeReads.back() + plain.open);
            plainMedians.push_back(plain.scroll.medianFrame);
            plainLongest.push_back(plain.scroll.longest);
            plainOver += plain.scroll.over;
            plainFrames += plain.scroll.frames;
            plainTimes.insert(plainTimes.end(), plain.scroll.times.begin(), plain.scroll.times.end());
            plainPacedMedians.push_back(plain.paced.medianFrame);
            plainPacedLongest.push_back(plain.paced.longest);
            plainPacedSums.frames += plain.paced.frames;
            plainPacedSums.over += plain.paced.over;
            plainPacedSums.lateStarts += plain.paced.lateStarts;
            plainPacedTimes.insert(plainPacedTimes.end(), plain.paced.times.begin(), plain.paced.times.end());
        };
        if (round % 2 == 1)
            peer();
        settle();
        const OpenFigures ours = openOurs(list, paints, chatId, messageCount);
        const ScrollFigures scroll = scrollToTop(list, Pace::backToBack, paints);
        const ScrollFigures notches = wheelDown(list, 600);
        const ScreenFigures screen = screensOfNewRows(list, 40);
        screenMedians.push_back(screen.median);
        screenLongest.push_back(screen.longest);
        notchLongest.push_back(notches.longest);
        notchMedian.push_back(notches.medianFrame);
        notchOver += notches.over;
        notchFrames += notches.frames;
        notchTimes.insert(notchTimes.end(), notches.times.begin(), notches.times.end());
        if (round % 2 == 0)
            peer();
        // The paced scroll, on a chat of its own opened the same way.
        std::fprintf(stderr, "writing a chat of %d messages\n", messageCount);
        const QString pacedChatId = writeChat(projectId, round, messageCount, QStringLiteral("-paced"));
        inHistory(pacedChatId);
        settle();
        const OpenFigures pacedOpen = openOurs(list, paints, pacedChatId, messageCount);
        const ScrollFigures paced = scrollToTop(list, Pace::sixtyASecond, paints);
        pacedLongest.push_back(paced.longest);
        pacedMedians.push_back(paced.medianFrame);
        pacedSums.frames += paced.frames;
        pacedSums.over += paced.over;
        pacedSums.standIns += paced.standIns;
        pacedSums.framesWithStandIns += paced.framesWithStandIns;
        pacedSums.lateStarts += paced.lateStarts;
        pacedTimes.insert(pacedTimes.end(), paced.times.begin(), paced.times.end());
        backSums.standIns += scroll.standIns;
        backSums.framesWithStandIns += scroll.framesWithStandIns;
        pacedSums.slow += paced.slow;
        backSums.slow += scroll.slow;
        std::fprintf(stderr,
                     "round %d, paced: last message painted %.0f ms; scroll %d frames, %d over 16 ms, longest %.1f "
                     "ms, median %.2f ms, %d stand-ins painted, %d late starts\n",
                     round + 1, pacedOpen.lastPainted, paced.frames, paced.over, paced.longest, paced.medianFrame,
                     paced.standIns, paced.lateStarts);
        // Where in the scroll they came: its first frames follow the open's
        // background work, a frame of a steady scroll only the rows it brings.
        if (paced.over > 0) {
            QStringList at;
            for (size_t i = 0; i < paced.times.size() && at.size() < 16; ++i)
                if (paced.times[i] > frameBudgetMs)
                    at << QStringLiteral("%1 (%2 ms)").arg(i + 1).arg(paced.times[i], 0, 'f', 1);
            std::fprintf(stderr, "  its frames over 16 ms%s: %s\n", paced.over > at.size() ? " (the first 16)" : "",
                         qPrintable(at.join(QStringLiteral(", "))));
        }
        std::fprintf(stderr,
                     "round %d: last message painted %.0f ms, all rows %.0f ms; store read %.0f ms, chat reader "
                     "%.0f ms; scroll %d frames, %d over 16 ms, longest %.1f ms, median %.2f ms\n",
                     round + 1, ours.lastPainted, ours.allRows, storeReads.back(), helperReads.back(), scroll.frames,
                     scroll.over, scroll.longest, scroll.medianFrame);
        painted.push_back(ours.lastPainted);
        allRows.push_back(ours.allRows);
        longestFrames.push_back(scroll.longest);
        medianFrames.push_back(scroll.medianFrame);
        framesOver += scroll.over;
        frameCount += scroll.frames;
        scrollTimes.insert(scrollTimes.end(), scroll.times.begin(), scroll.times.end());
    }
    const double oursMs = median(painted);
    const double storeMs = median(storeReads);
    std::printf("a chat of %d messages, median of %d alternating rounds: select to the last message painted %.0f ms, "
                "the store's read of the same messages %.0f ms; ratio %.2f (aim under 1.5)\n",
                messageCount, rounds, oursMs, storeMs, oursMs / storeMs);
    std::printf("  the floor of the open: the store's read plus one screen of the newest messages made and painted "
                "%.0f ms (ratio to the store's read %.2f); ours / floor %.2f\n",
                median(openFloors), median(openFloors) / storeMs, oursMs / median(openFloors));
    std::printf("  the plain toolkit's list (a QListView of the same texts in text documents): the store's read plus "
                "the model given to the last row painted %.0f ms (ratio to the store's read %.2f); ours / it %.2f\n",
                median(plainOpens), median(plainOpens) / storeMs, oursMs / median(plainOpens));
    std::printf("  every message in the list %.0f ms (ratio %.2f); the panel's chat reader alone %.0f ms (ratio %.2f)\n",
                median(allRows), median(allRows) / storeMs, median(helperReads), oursMs / median(helperReads));
    std::printf("scroll to the top at 60 frames a second, about a page a frame: %d frames, %d over 16 ms, longest "
                "%.1f ms (worst round %.1f), 99th percentile %.1f ms, median frame %.2f ms (aim: none over 16)\n",
                pacedSums.frames, pacedSums.over, median(pacedLongest),
                *std::max_element(pacedLongest.begin(), pacedLongest.end()), percentile(pacedTimes, 0.99),
                median(pacedMedians));
    std::printf("  rows painted in view as the loading stand-in: %d, in %d of the %d frames; frames started over "
                "%.0f ms late (what ran in the wait outlasted it): %d\n",
                pacedSums.standIns, pacedSums.framesWithStandIns, pacedSums.frames, double(lateStartNs) / 1e6,
                pacedSums.lateStarts);
    printShares(pacedSums.slow, pacedSums.over);
    std::printf("scroll to the top about a page a frame, frames back to back (no idle between them): %d frames, %d "
                "over 16 ms, longest %.1f ms (worst round %.1f), 99th percentile %.1f ms, median frame %.2f ms\n",
                frameCount, framesOver, median(longestFrames),
                *std::max_element(longestFrames.begin(), longestFrames.end()), percentile(scrollTimes, 0.99),
                median(medianFrames));
    std::printf("  rows painted in view as the loading stand-in: %d, in %d of the %d frames\n", backSums.standIns,
                backSums.framesWithStandIns, frameCount);
    printShares(backSums.slow, framesOver);
    std::printf("  the floor of a frame: one screen of new rows made, laid out and painted alone (40 places a round) "
                "median %.2f ms, longest %.1f ms (worst round %.1f); scroll frame median / floor median %.2f\n",
                median(screenMedians), median(screenLongest),
                *std::max_element(screenLongest.begin(), screenLongest.end()), median(medianFrames) / median(screenMedians));
    std::printf("  the plain toolkit's list scrolled to the top the same way at 60 frames a second: %d frames, %d over "
                "16 ms, longest %.1f ms, 99th percentile %.1f ms, median frame %.2f ms; frames started late: %d; "
                "ours / it: 99th percentile %.2f, median frame %.2f\n",
                plainPacedSums.frames, plainPacedSums.over, median(plainPacedLongest),
                percentile(plainPacedTimes, 0.99), median(plainPacedMedians), plainPacedSums.lateStarts,
                percentile(pacedTimes, 0.99) / percentile(plainPacedTimes, 0.99),
                median(pacedMedians) / median(plainPacedMedians));
    std::printf("  the plain toolkit's list scrolled to the top the same way, frames back to back: %d frames, %d over "
                "16 ms, longest %.1f ms, 99th percentile %.1f ms, median frame %.2f ms; ours / it: 99th percentile "
                "%.2f, median frame %.2f\n",
                plainFrames, plainOver, median(plainLongest), percentile(plainTimes, 0.99), median(plainMedians),
                percentile(scrollTimes, 0.99) / percentile(plainTimes, 0.99), median(medianFrames) / median(plainMedians));
    std::printf("a steady wheel, a notch a frame down from the top, frames back to back: %d frames, %d over 16 ms, longest %.1f ms (worst "
                "round %.1f), 99th percentile %.1f ms, median frame %.2f ms\n",
                notchFrames, notchOver, median(notchLongest), *std::max_element(notchLongest.begin(), notchLongest.end()),
                percentile(notchTimes, 0.99), median(notchMedian));
    std::printf("peak memory %.0f MiB; load %s\n", peakResidentMiB(QStringLiteral("self")), qPrintable(loadAverages()));
    endEverythingStarted();
    return 0;
}
