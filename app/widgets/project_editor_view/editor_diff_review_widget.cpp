/*
 * Shows how a file's text differs from its baseline and lets the user accept or reject single
 * hunks or all files. Session changes enter at refresh(), which compares a signature of the inputs
 * and schedules recompute() when it differs. recompute() picks the two texts and diffs them here
 * or in the background, and apply() stores the result and rebuilds the content from it. The
 * actions are coroutines that act through the session and then recompute or end the review. Since
 * the widget may go while one waits, they copy what they need beforehand or test a lifetime token
 * afterwards.
 */
#include "widgets/project_editor_view/editor_diff_review_widget.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "kernels/diff/text_diff_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ide/editor_diff_review_rules.h"
#include "widgets/common/diff/code_diff_count_badge.h"
#include "widgets/common/diff/code_diff_view_widget.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/editor_diff_review_session.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace Rules = EditorDiffReviewRules;

namespace {

constexpr auto recomputeDelay = std::chrono::milliseconds(250);
constexpr int jumpScrollMs = 200;
// Share of the viewport left above a hunk that was jumped to: in a viewport 600 px high, the hunk
// lands 180 px below the top.
constexpr double jumpViewportFraction = 0.3;
constexpr double rowFontSize = 12;
constexpr double rowLineHeight = 1.5;
constexpr int actionsRightInset = 8;
constexpr int actionsBottomInset = 4;

// fromRgba() keeps the alpha byte, which the plain QColor constructor for a packed value ignores.
QColor colour(quint32 rgba)
{
    return QColor::fromRgba(rgba);
}

QString rgba(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A small coloured chip; without an action it is disabled, its ground at 40 %
// and its text at 50 % opacity.
QPushButton* actionChip(const QString& label, const QColor& text, const QColor& ground, const QString& name,
                        bool enabled)
{
    auto* chip = new QPushButton(label);
    chip->setObjectName(name);
    chip->setEnabled(enabled);
    chip->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    chip->setFocusPolicy(Qt::NoFocus);
    // The first arg() fills %1 to %4 in one pass and the second takes the lowest number left, so
    // the font size must stay the highest placeholder.
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 4px;"
                                       " padding: 3px 10px; font-size: %5px; font-weight: 600; }"
                                       "QPushButton:disabled { color: %3; background: %4; }")
                            .arg(rgba(text, 1), rgba(ground, 1), rgba(text, 0.5), rgba(ground, 0.4))
                            .arg(TypeScale::small));
    return chip;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, const QColor& color, const QString& name,
                        bool enabled)
{
    auto* button = new QToolButton();
    button->setObjectName(name);
    button->setIcon(MaterialIcons::icon(icon, 18, color));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setEnabled(enabled);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The rows of one hunk; with actions, hovering floats "Reject" and "Accept"
// over its bottom-right corner.
class HunkHoverRegion final : public QWidget {
public:
    HunkHoverRegion(QWidget* rows, QWidget* actions, QWidget* parent = nullptr) : QWidget(parent), m_actions(actions)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(rows);
        if (m_actions) {
            // Parented to the region, which then owns it, but kept out of the layout: the buttons
            // take no height from the rows, and place() alone decides where they are.
            m_actions->setParent(this);
            m_actions->hide();
        }
    }
    bool hovered() const { return m_hovered; }
    // Records the state even for a region without actions, so hovered() answers for a live hunk
    // too.
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        if (!m_actions)
            return;
        m_actions->setVisible(hovered);
        if (hovered) {
            place();
            // The rows are a sibling widget, so the stacking order decides which of the two is on
            // top.
            m_actions->raise();
        }
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    // Qt sends a parent no leave event while the pointer is over one of its children, so moving
    // onto the buttons does not hide them.
    void leaveEvent(QEvent*) override { setHovered(false); }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Works from the bottom-right corner. In a region of 800 by 90 px, actions of 150 by 32 px go
    // to x = 800 - 150 - 8 = 642 and y = 90 - 32 - 4 = 54.
    void place()
    {
        if (!m_actions)
            return;
        m_actions->adjustSize();
        m_actions->move(width() - m_actions->width() - actionsRightInset,
                        height() - m_actions->height() - actionsBottomInset);
    }

    QWidget* m_actions = nullptr;
    bool m_hovered = false;
};

} // namespace

// The time of the last change starts far in the past, so opening a review does not count as a
// change. It is half the minimum because subtracting the full minimum from a clock reading would
// overflow qint64.
EditorDiffReviewWidget::EditorDiffReviewWidget(const QString& path, EditorDiffReviewSession& session, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_session(session)
    , m_recomputeTimer(AppClock::instance().createTimer())
    , m_liveTimer(AppClock::instance().createTimer())
    , m_lastChangeAtMs(std::numeric_limits<qint64>::min() / 2)
{
    setObjectName(QStringLiteral("editorDiffReview"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_session.watch(this, [this] { refresh(); });
    // Runs before refresh() so that a small diff is on screen at once. When the diff goes to the
    // background, refresh() builds the first content from the still empty state.
    recompute();
    refresh();
}

EditorDiffReviewWidget::~EditorDiffReviewWidget()
{
    // Coroutines may still be waiting when the widget goes. Ending the lifetime first makes their
    // tokens false, which resolveInBackground(), rejectFile() and rejectAll() test before they go
    // on.
    m_lifetime.end();
    m_recomputeTimer->stop();
    m_liveTimer->stop();
}

// The live state at this moment. m_shownLive holds the state the content was built with, and the
// two differ until the next rebuild.
bool EditorDiffReviewWidget::isLive() const
{
    return Rules::liveRemainingMs(m_lastChangeAtMs, AppClock::instance().monotonicMs(), m_session.turnStreaming()) > 0;
}

// Lets a plain slot or function set off a coroutine: it hands the task over and returns without
// waiting for its end.
void EditorDiffReviewWidget::start(QCoro::Task<void> task)
{
    GuardedScope::start(std::move(task));
}

// Cheap enough to run on every session notification: it only hashes the inputs, and leaves reading
// the file and diffing to recompute(). It also keeps the live display up to date.
void EditorDiffReviewWidget::refresh()
{
    if (m_closing)
        return;
    const std::optional<QString> baseline = m_session.aiDiffBaselineForPath(m_path);
    const std::optional<QString> edited = m_session.editedContentForPath(m_path);
    const size_t contentHash = qHash(m_session.assistantContentForPath(m_path));
    const size_t baselineHash = baseline ? qHash(*baseline) : 0;
    const size_t editedHash = edited ? qHash(*edited) : 0;
    const qint64 remaining = Rules::liveRemainingMs(m_lastChangeAtMs, AppClock::instance().monotonicMs(),
                                                    m_session.turnStreaming());
    const bool live = remaining > 0;
    // Nothing else may notify when the live window runs out, so a timer calls back then. An active
    // timer is left alone: should the window have grown meanwhile, the callback measures the
    // remaining time afresh.
    if (live && !m_liveTimer->isActive()) {
        QPointer<EditorDiffReviewWidget> self(this);
        m_liveTimer->start(std::chrono::milliseconds(remaining), false, [self] {
            if (self)
                self->refresh();
        });
    }
    // A missing text enters as 0, which a present text could also hash to, so has_value() goes in
    // beside each hash. The live flag is part of it too, so the end of the live window brings one
    // more recompute.
    const size_t signature =
        qHashMulti(0, baselineHash, baseline.has_value(), editedHash, edited.has_value(), m_session.diskRevision(),
                   m_session.contentRevision(), contentHash, live);
    if (signature != m_lastBuildSignature) {
        // Stored before the recompute has run, so further notifications about the same state do
        // not schedule it again.
        m_lastBuildSignature = signature;
        scheduleRecompute();
    }
    // A flip of the live state enables or disables actions, so it is shown at once instead of
    // after the recompute delay.
    if (live != m_shownLive || !m_content)
        rebuild();
}

void EditorDiffReviewWidget::scheduleRecompute()
{
    // The callback reaches the widget through a guarded pointer, which is null once the widget has
    // been destroyed.
    QPointer<EditorDiffReviewWidget> self(this);
    m_recomputeTimer->start(recomputeDelay, false, [self] {
        if (self)
            self->recompute();
    });
}

QString EditorDiffReviewWidget::currentContent() const
{
    return contentOf(m_path);
}

// An unsaved edit wins over the file on disk, even when the edit is empty. A file that cannot be
// read and a project without a folder both give an empty text.
QString EditorDiffReviewWidget::contentOf(const QString& path) const
{
    if (const std::optional<QString> edited = m_session.editedContentForPath(path))
        return *edited;
    if (m_session.projectFolder())
        return m_session.readFile(path).value_or(QString());
    return {};
}

// Decides first whether the review still has a reason to stay open, then which texts to compare
// and where to diff them. Once m_closing is set, neither this nor refresh() does anything more.
void EditorDiffReviewWidget::recompute()
{
    if (m_closing)
        return;
    const std::optional<QString> projectId = m_session.projectId();
    const bool pending = projectId && m_session.pathHasPendingSaveDiff(m_path, *projectId);
    if (Rules::closesItself(projectId.has_value(), pending, m_session.hasPendingAiDiffReview(m_path))) {
        m_closing = true;
        const QString path = m_path;
        EditorDiffReviewSession* session = &m_session;
        // Posted, because ending the review may take this widget away while recompute() is still
        // running, possibly from the constructor. The callback holds the session and a copy of the
        // path rather than the widget, and checks that the review is still open: if it was ended
        // meanwhile, the file should not be opened again.
        GuardedScope::post(this, [session, path] {
            if (!session->isDiffReviewOpen(path))
                return;
            session->clearDiffReview(path);
            session->clearAiDiffReviewDisplayPair(path);
            session->openFileInEditor(path);
        });
        return;
    }
    const QString baseline = m_session.aiDiffBaselineForPath(m_path).value_or(QString());
    const QString current = currentContent();
    const QString newText = Rules::reviewNewText(current, baseline, m_session.assistantContentForPath(m_path));
    // The first pair is only recorded; a later, different one sets the time of change that the
    // live window counts from. The baseline is part of the pair, so accepting a hunk counts as a
    // change as well.
    const size_t pairHash = qHashMulti(0, baseline, newText);
    if (m_lastPairHash && *m_lastPairHash != pairHash)
        m_lastChangeAtMs = AppClock::instance().monotonicMs();
    m_lastPairHash = pairHash;

    // Counts UTF-16 units, not bytes. The display pair is included because resolving diffs it in
    // addition to the review's own two texts.
    qint64 payload = newText.size() + baseline.size();
    if (const std::optional<EditorDiffReviewDisplayPair> pair = m_session.displayPairForPath(m_path))
        payload += pair->newText.size() + pair->baseline.size();
    if (BackgroundIsolateHelper::shouldOffload(payload)) {
        // Each background run takes a new generation number, so when several overlap only the
        // latest gets as far as apply().
        start(resolveInBackground(m_generation.next(), baseline, newText, current));
        return;
    }
    apply(resolve(baseline, newText), current);
}

// Diffs the review's own texts first, since they are the fallback, and then the workbench's
// display pair if it has a new text. computeFullEditor() takes the new text before the old while
// Resolved holds the baseline first; mixing them up would turn additions into deletions.
EditorDiffReviewWidget::Resolved EditorDiffReviewWidget::resolve(const QString& baseline, const QString& newText) const
{
    Resolved own{baseline, newText, TextDiffHelper::computeFullEditor(newText, baseline)};
    const std::optional<EditorDiffReviewDisplayPair> pair = m_session.displayPairForPath(m_path);
    if (!pair || pair->newText.isEmpty())
        return own;
    return preferPair(std::move(own), *pair, TextDiffHelper::computeFullEditor(pair->newText, pair->baseline));
}

// Chooses between the review's own diff and the workbench's pair. resolve() and
// resolveInBackground() both end here, so either way of diffing shows the same result.
EditorDiffReviewWidget::Resolved EditorDiffReviewWidget::preferPair(Resolved own,
                                                                    const EditorDiffReviewDisplayPair& pair,
                                                                    TextDiffResult pairDiff) const
{
    Resolved shown{pair.baseline, pair.newText, std::move(pairDiff)};
    const int changed = shown.diff.additions() + shown.diff.deletions();
    // A pair whose old side paints the whole file as new is shown against
    // the closest known text instead.
    if (AiCursorFileDiffHelper::looksLikeWholeFileBaselinePaint(shown.current, shown.baseline, changed)) {
        // The candidates are the synced clean text and the workbench's baseline. The last argument
        // is eight below the pair's own count of changed lines, so 112 for a pair with 120.
        // Without a result the pair keeps its old side.
        const std::optional<QString> surgical = AiCursorFileDiffHelper::preferSurgicalBaseline(
            {m_session.syncedCleanContentForPath(m_path), m_session.aiDiffBaselineForPath(m_path)}, shown.current,
            changed - 8);
        if (surgical) {
            shown.baseline = *surgical;
            // The diff belongs to the old side just replaced, so it is computed again; hunks are
            // later cut by the texts stored beside it.
            shown.diff = TextDiffHelper::computeFullEditor(shown.current, shown.baseline);
        }
    }
    // A pair with equal sides, no diff lines and no line count has nothing to show, so the
    // review's own diff is used. A pair that reports at least one line is kept even when its diff
    // is empty.
    if (shown.diff.lines().isEmpty() && shown.baseline == shown.current && pair.lineCount < 1)
        return own;
    return shown;
}

// Takes its texts by value because the caller's locals are gone by the time the first diff is
// ready. The pair is also read before the first wait, so both diffs describe the same moment.
// Between the waits only locals are used.
QCoro::Task<void> EditorDiffReviewWidget::resolveInBackground(quint64 generation, QString baseline, QString newText,
                                                              QString current)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const std::optional<EditorDiffReviewDisplayPair> pair = m_session.displayPairForPath(m_path);
    auto computing = TextDiffHelper::computeFullEditorAsync(newText, baseline);
    Resolved resolved{baseline, newText, co_await computing};
    std::optional<TextDiffResult> pairDiff;
    if (pair && !pair->newText.isEmpty()) {
        auto pairing = TextDiffHelper::computeFullEditorAsync(pair->newText, pair->baseline);
        pairDiff = co_await pairing;
    }
    // The token is tested first: m_generation is a member, so it must not be read once the widget
    // is gone.
    if (!alive || !m_generation.isCurrent(generation))
        co_return;
    // preferPair() reads the session through the widget, so it has to come after the check above.
    if (pairDiff)
        resolved = preferPair(std::move(resolved), *pair, std::move(*pairDiff));
    apply(resolved, current);
}

// Makes a resolved diff the state that the header, the body and the hunk actions work from. The
// hunks, the line map and the texts are replaced together because hunk numbers only make sense for
// the lines they were cut from.
void EditorDiffReviewWidget::apply(const Resolved& resolved, const QString& current)
{
    // The same pair again changes nothing on screen (and keeps the hover).
    const bool same = m_content && resolved.baseline == m_baseline && resolved.current == m_current
                      && resolved.diff.lines() == m_diff.lines() && m_shownLive == isLive();
    m_hunks = DiffHunkSurgeryHelper::hunksFromLines(resolved.diff.lines());
    // While the turn streams, a text still equal to the baseline means that no change has arrived
    // yet. The recompute repeats after each delay until the text differs or the turn ends.
    if (resolved.diff.lines().isEmpty() && m_session.turnStreaming() && current == resolved.baseline)
        scheduleRecompute();
    m_lineToHunk = Rules::lineToHunk(resolved.diff.lines());
    m_baseline = resolved.baseline;
    m_current = resolved.current;
    m_diff = resolved.diff;
    // Keeps the jump position within the new list: with hunk 4 current and three hunks left it
    // becomes 2, and with none left -1.
    if (m_currentHunk >= m_hunks.size())
        m_currentHunk = m_hunks.isEmpty() ? -1 : int(m_hunks.size()) - 1;
    if (!same)
        rebuild();
    // A change of the pair may have started the live window: arm its end.
    refresh();
}

// Replaces the whole content instead of updating it, so the hover and the scroll position start
// over. apply() therefore skips it when nothing visible changed. The live state is stored first
// because the header and the body read it.
void EditorDiffReviewWidget::rebuild()
{
    m_shownLive = isLive();
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        // Deleted later, not here: a click on an expander leads to this function, and its button
        // is a child of the content being replaced.
        m_content->deleteLater();
    }
    // Both refer to widgets inside the old content. m_scroll stays null when the placeholder or
    // "No differences" is shown, and jumpToHunk() checks for that.
    m_hunkRegions.clear();
    m_scroll = nullptr;
    const CodeEditorThemePalette palette = m_session.palette();
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("diffReview.content"));
    // A plain QWidget paints no background of its own, so the palette colour shows only with this
    // set.
    m_content->setAutoFillBackground(true);
    QPalette ground = m_content->palette();
    ground.setColor(QPalette::Window, colour(palette.background));
    m_content->setPalette(ground);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column->addWidget(m_content);

    // The placeholder needs all three: no pending review, no display pair and an empty baseline. A
    // review whose texts have merely become equal keeps its header and says "No differences".
    const bool nothing = !m_session.hasPendingAiDiffReview(m_path) && !m_session.displayPairForPath(m_path)
                         && m_baseline.isEmpty();
    if (nothing) {
        column->addStretch(1);
        auto* icon = new QLabel();
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), 36, ThemeHelper::textSecondary.toQColor())
                            .pixmap(36, 36));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* text = new QLabel(QStringLiteral("No pending AI changes for ") + m_path);
        text->setObjectName(QStringLiteral("diffReview.placeholder"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
        column->addWidget(text);
        column->addStretch(1);
        return;
    }
    column->addWidget(buildHeader());
    column->addWidget(buildBody(), 1);
}

// Built anew for each content, so the counts and the enabled states are fixed here and need no
// later updates. The two "all" chips are disabled while the review is live, since the texts they
// would act on may still change.
QWidget* EditorDiffReviewWidget::buildHeader()
{
    const CodeEditorThemePalette palette = m_session.palette();
    const QColor text = colour(palette.foreground);
    const bool live = m_shownLive;
    const bool hasHunks = !m_hunks.isEmpty();

    auto* bar = new QWidget();
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    auto* icon = new QLabel();
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("difference"), 16, text).pixmap(16, 16));
    row->addWidget(icon);
    auto* name = new QLabel(m_path);
    name->setObjectName(QStringLiteral("diffReview.path"));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    name->setMinimumWidth(40);
    // The path's length does not count towards the width the layout asks for; a label that gets
    // cut off still gives the whole path in its tooltip.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(m_path);
    row->addWidget(name, 1);
    row->addWidget(new CodeDiffCountBadge(m_diff.additions(), palette, true));
    row->addWidget(new CodeDiffCountBadge(m_diff.deletions(), palette, false));
    if (live) {
        auto* streaming = new QLabel(QStringLiteral("Streaming\u2026"));
        streaming->setObjectName(QStringLiteral("diffReview.streaming"));
        streaming->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
        row->addWidget(streaming);
    }
    QToolButton* previous = iconButton(QStringLiteral("keyboard_arrow_up"), QStringLiteral("Previous change"), text,
                                       QStringLiteral("diffReview.previous"), hasHunks);
    QToolButton* next = iconButton(QStringLiteral("keyboard_arrow_down"), QStringLiteral("Next change"), text,
                                   QStringLiteral("diffReview.next"), hasHunks);
    connect(previous, &QToolButton::clicked, this, [this] { jumpToHunk(-1); });
    connect(next, &QToolButton::clicked, this, [this] { jumpToHunk(1); });
    row->addWidget(previous);
    row->addWidget(next);
    QPushButton* rejectAllChip = actionChip(QStringLiteral("Reject all"), colour(palette.diffRemovedColor),
                                            colour(palette.diffRemovedBackground),
                                            QStringLiteral("diffReview.rejectAll"), !live);
    QPushButton* acceptAllChip = actionChip(QStringLiteral("Accept all"), colour(palette.diffAddedColor),
                                            colour(palette.diffAddedBackground),
                                            QStringLiteral("diffReview.acceptAll"), !live);
    connect(rejectAllChip, &QPushButton::clicked, this, [this] { start(rejectAll()); });
    connect(acceptAllChip, &QPushButton::clicked, this, [this] { start(acceptAll()); });
    row->addWidget(rejectAllChip);
    row->addWidget(acceptAllChip);
    QToolButton* close = iconButton(QStringLiteral("close"), QStringLiteral("Close review"), text,
                                    QStringLiteral("diffReview.close"), true);
    connect(close, &QToolButton::clicked, this, [this] { closeReview(); });
    row->addWidget(close);

    // The controls scroll sideways when the bar is too narrow.
    auto* holder = new QScrollArea();
    holder->setObjectName(QStringLiteral("diffReview.header"));
    holder->setWidget(bar);
    // The bar grows with the area but does not shrink below its minimum width; from there on it
    // scrolls.
    holder->setWidgetResizable(true);
    holder->setFrameShape(QFrame::NoFrame);
    holder->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    holder->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bar->setMinimumWidth(bar->sizeHint().width() - name->sizeHint().width() + 80);
    holder->setFixedHeight(bar->sizeHint().height());
    holder->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                              .arg(colour(palette.gutterBackground).name()));
    return holder;
}

// Turns the diff lines into a column of blocks: unchanged rows, hunks with a hover region, and
// expander buttons for folded runs. It also fills m_hunkRegions, which jumpToHunk() uses to find a
// hunk's place.
QWidget* EditorDiffReviewWidget::buildBody()
{
    const CodeEditorThemePalette palette = m_session.palette();
    const QList<AiDiffLine>& lines = m_diff.lines();
    if (lines.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No differences"));
        none->setObjectName(QStringLiteral("diffReview.noDifferences"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
        return none;
    }
    // Measured over all lines and given to every block, so the line numbers and the text line up
    // from one block to the next.
    const int gutter = codeDiffLineNumberGutterWidth(lines, rowFontSize);
    auto rowsOf = [&](const QList<AiDiffLine>& part) {
        auto* view = new CodeDiffViewWidget();
        CodeDiffViewWidget::Options options;
        options.filePath = m_path;
        options.lines = part;
        options.fontSize = rowFontSize;
        options.lineHeight = rowLineHeight;
        options.palette = palette;
        options.highlight = true;
        options.gutterWidth = gutter;
        view->setOptions(std::move(options));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The rows' height depends on their width, so the layout asks for it at the width it gives
        // instead of using a fixed hint.
        policy.setHeightForWidth(true);
        view->setSizePolicy(policy);
        return view;
    };

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<Rules::BodyRow> rows = Rules::bodyRows(lines, m_expandedRuns);
    // The loop has no step of its own: each pass consumes one expander or one whole block. For
    // rows context, context, removed, added, context, the index goes 0, 2, 4, 5 and three blocks
    // result.
    for (int i = 0; i < rows.size();) {
        const Rules::BodyRow& first = rows[i];
        if (first.kind == Rules::BodyRow::Kind::expander) {
            // Copied because the click comes long after this list of rows is gone.
            const int run = first.run;
            auto* expander = new QPushButton(MaterialIcons::icon(QStringLiteral("unfold_more"), 14,
                                                                 ThemeHelper::textSecondary.toQColor()),
                                             Rules::expanderText(first.hiddenLines));
            expander->setObjectName(QStringLiteral("diffReview.expander.%1").arg(run));
            expander->setFlat(true);
            expander->setCursor(Qt::PointingHandCursor);
            expander->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                                   " text-align: left; padding: 4px 12px; font-size: %3px; }")
                                        .arg(ThemeHelper::textSecondary.css(),
                                             colour(palette.gutterBackground).name()).arg(TypeScale::small));
            connect(expander, &QPushButton::clicked, this, [this, run] { expandRun(run); });
            column->addWidget(expander);
            ++i;
            continue;
        }
        // Added and removed rows both count as changed, so the old and new sides of a replacement
        // share one block.
        const bool changed = lines[first.line].type != AiDiffLineType::context;
        QList<AiDiffLine> part;
        int end = i;
        // The kind is tested before the line index is used, so an expander row ends the block
        // without its index being read.
        while (end < rows.size() && rows[end].kind == Rules::BodyRow::Kind::line
               && (lines[rows[end].line].type != AiDiffLineType::context) == changed) {
            part.append(lines[rows[end].line]);
            ++end;
        }
        QWidget* view = rowsOf(part);
        if (changed) {
            // A block's first row names its hunk. A block the map does not know still shows its
            // rows, but has no buttons and cannot be jumped to.
            const int hunk = m_lineToHunk.value(first.line, -1);
            const bool known = hunk >= 0 && hunk < m_hunks.size();
            QWidget* actions = nullptr;
            // While live the hunk may still change under the pointer, so it gets no buttons; the
            // rebuild at the end of the live window adds them.
            if (known && !m_shownLive) {
                actions = new QWidget();
                actions->setObjectName(QStringLiteral("diffReview.hunkActions"));
                actions->setAutoFillBackground(true);
                QPalette raised = actions->palette();
                raised.setColor(QPalette::Window, colour(palette.gutterBackground));
                actions->setPalette(raised);
                auto* buttons = new QHBoxLayout(actions);
                buttons->setContentsMargins(4, 4, 4, 4);
                buttons->setSpacing(4);
                QPushButton* reject = actionChip(QStringLiteral("Reject"), colour(palette.diffRemovedColor),
                                                 colour(palette.diffRemovedBackground),
                                                 QStringLiteral("diffReview.rejectHunk"), true);
                QPushButton* accept = actionChip(QStringLiteral("Accept"), colour(palette.diffAddedColor),
                                                 colour(palette.diffAddedBackground),
                                                 QStringLiteral("diffReview.acceptHunk"), true);
                // The number refers to m_hunks as of this build. apply() rebuilds whenever the
                // diff lines differ, so buttons and list stay in step.
                connect(reject, &QPushButton::clicked, this, [this, hunk] { start(rejectHunk(hunk)); });
                connect(accept, &QPushButton::clicked, this, [this, hunk] { start(acceptHunk(hunk)); });
                buttons->addWidget(reject);
                buttons->addWidget(accept);
            }
            auto* region = new HunkHoverRegion(view, actions);
            region->setObjectName(QStringLiteral("diffReview.hunk.%1").arg(hunk));
            if (known)
                m_hunkRegions.insert(hunk, region);
            view = region;
        }
        column->addWidget(view);
        i = end;
    }
    // Takes up the spare height, so a short diff stays at the top instead of spreading out.
    column->addStretch(1);

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("diffReview.body"));
    m_scroll->setWidget(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows always get the viewport's width and fit their height to it, so there is nothing to
    // scroll sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m_scroll;
}

// The step is -1 for the previous and 1 for the next hunk. The current hunk moves on even when it
// has no region to scroll to.
void EditorDiffReviewWidget::jumpToHunk(int step)
{
    if (m_hunks.isEmpty())
        return;
    m_currentHunk = Rules::jumpTarget(m_currentHunk, step, int(m_hunks.size()));
    QWidget* region = m_hunkRegions.value(m_currentHunk);
    if (!m_scroll || !region)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The region is a direct child of the scrolled body, so its y is already a scroll position. At
    // y = 1000 in a viewport 600 px high the target is 1000 - 180 = 820.
    const int target = region->y() - int(m_scroll->viewport()->height() * jumpViewportFraction);
    // Owned by the scroll bar, so a rebuild in the middle of a jump takes the animation away along
    // with the bar it moves.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(jumpScrollMs);
    // A hunk near the top gives a negative target: y = 50 in that viewport gives -130, which
    // becomes the bar's minimum.
    animation->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The lines are the same, only fewer are folded, so a rebuild without a new diff is enough. The
// set outlives the content, so the run stays open in later rebuilds.
void EditorDiffReviewWidget::expandRun(int run)
{
    m_expandedRuns.insert(run);
    rebuild();
}

// Ends the view only: unlike accepting or rejecting, it neither dismisses the change nor writes a
// text.
void EditorDiffReviewWidget::closeReview()
{
    m_session.clearDiffReview(m_path);
}

// Accepting moves the baseline towards the current text and leaves the file alone. With baseline
// lines a, b and current lines A, B, accepting the first change makes the baseline A, b, and only
// b to B remains in the diff. When the rule gives no new baseline, the whole file is accepted.
QCoro::Task<void> EditorDiffReviewWidget::acceptHunk(int hunk)
{
    if (hunk < 0 || hunk >= m_hunks.size())
        co_return;
    const std::optional<QString> next = Rules::baselineAfterHunkAccept(m_baseline, m_current, m_hunks[hunk]);
    if (!next) {
        auto accepting = acceptFile();
        co_await accepting;
        co_return;
    }
    // The baseline comes first here, while saveEditedText() takes the path first. Both are
    // strings, so a swap would compile.
    m_session.setAiDiffBaseline(*next, m_path);
    recompute();
}

QCoro::Task<void> EditorDiffReviewWidget::acceptFile()
{
    // The widget may be gone after the flush, so the path is copied and the session is reached
    // through a local reference. Nothing after the wait touches a member.
    const QString path = m_path;
    EditorDiffReviewSession& session = m_session;
    // Saves still waiting are written before the review is dismissed, so the accepted text is
    // handled as an edit first and as settled afterwards.
    auto flushing = session.flushPendingDiskSaves();
    co_await flushing;
    session.dismissAiDiff(path);
    session.clearDiffReview(path);
}

QCoro::Task<void> EditorDiffReviewWidget::acceptAll()
{
    EditorDiffReviewSession& session = m_session;
    // A copy, taken before the wait and before the dismissals below start to change the
    // workbench's own list.
    const QStringList paths = session.aiDiffBaselinePaths();
    auto flushing = session.flushPendingDiskSaves();
    co_await flushing;
    for (const QString& path : paths)
        session.dismissAiDiff(path);
    session.clearAllDiffReviews();
}

// Takes one hunk out of the current text and keeps the rest as an unsaved edit. The baseline stays
// as it is, so the remaining hunks still show.
QCoro::Task<void> EditorDiffReviewWidget::rejectHunk(int hunk)
{
    if (hunk < 0 || hunk >= m_hunks.size())
        co_return;
    // The hunk comes off the text on disk or in the editor, never off the
    // pair the review showed when that is another text.
    const std::optional<QString> next = Rules::textAfterHunkReject(m_current, currentContent(), m_hunks[hunk]);
    // The hunk could not be taken out of the current text, so nothing is changed.
    if (!next)
        co_return;
    // This was the last difference, so the file is rejected as a whole, which also ends the review
    // and cancels its pending save.
    if (*next == m_baseline) {
        auto rejecting = rejectFile();
        co_await rejecting;
        co_return;
    }
    // The workbench and the assistant each hold a text of this file, and recompute() reads both.
    // Updating only one would leave the rejected hunk in the other.
    m_session.saveEditedText(m_path, *next);
    m_session.updateFileContentLocal(m_path, *next);
    recompute();
}

// Asks if needed, puts the file back by plan, and then ends the review. The baseline is read
// before the question, so the plan follows the state the user was asked about. After the question
// only locals are used, since ending the review may remove the widget.
QCoro::Task<void> EditorDiffReviewWidget::rejectFile()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString path = m_path;
    EditorDiffReviewSession& session = m_session;
    const std::optional<QString> baseline = session.aiDiffBaselineForPath(path);
    const QString current = currentContent();
    if (Rules::rejectNeedsConfirmation(current, baseline.value_or(QString()), session.assistantContentForPath(path))) {
        auto asking = session.confirmDiscardManualEdits(this, path);
        const bool yes = co_await asking;
        // A no leaves the file and its review untouched, and so does a widget that was closed
        // while the question was open.
        if (!yes || !alive)
            co_return;
    }
    const Rules::RejectPlan plan = Rules::rejectPlan(baseline, session.createdByTurn(path));
    const bool folder = session.projectFolder().has_value();
    if (plan.kind == Rules::RejectPlan::Kind::restore) {
        // Comes before the write: a save still queued could otherwise put the rejected text back
        // over the restored one.
        session.clearPendingDiskSave(path, plan.text);
        if (folder) {
            // Also before the write, so that the program's own change is not taken for one made
            // outside.
            session.suppressDiskWatchForPath(path);
            auto writing = session.writeFile(path, plan.text);
            co_await writing;
            session.markPathWrittenToDisk(path, plan.text);
        }
        // Needed without a folder too, so that later reads do not answer with the rejected text.
        session.invalidateDiskReadCache();
        session.updateFileContentLocal(path, plan.text);
    } else if (plan.kind == Rules::RejectPlan::Kind::remove) {
        session.clearPendingDiskSave(path, QString());
        if (folder) {
            session.suppressDiskWatchForPath(path);
            auto deleting = session.deleteFile(path);
            co_await deleting;
            session.notifyLocalDiskWrite(path);
        }
        session.invalidateDiskReadCache();
        session.updateFileContentLocal(path, QString());
    }
    // An unknown baseline leaves the file as it is; the review still ends.
    session.dismissAiDiff(path);
    session.clearDiffReview(path);
    // A removed file has nothing left to edit, so its tab goes as well; a restored one stays open.
    if (plan.kind == Rules::RejectPlan::Kind::remove)
        session.closeFile(path);
    session.refreshGitStatus();
}

// The part of a rejection that rejectAll() repeats for each file. It asks nothing, and leaves the
// read cache, the closing of the file and the git status to its caller, which sees to them once at
// the end. The path is taken by value because it must last through the waits.
QCoro::Task<void> EditorDiffReviewWidget::rejectPath(QString path)
{
    EditorDiffReviewSession& session = m_session;
    const std::optional<QString> baseline = session.aiDiffBaselineForPath(path);
    const Rules::RejectPlan plan = Rules::rejectPlan(baseline, session.createdByTurn(path));
    // A file to be kept is not written, but its review is still dismissed below.
    if (plan.kind != Rules::RejectPlan::Kind::keep) {
        session.clearPendingDiskSave(path, plan.text);
        if (session.projectFolder()) {
            session.suppressDiskWatchForPath(path);
            if (plan.kind == Rules::RejectPlan::Kind::restore) {
                auto writing = session.writeFile(path, plan.text);
                co_await writing;
            } else {
                auto deleting = session.deleteFile(path);
                co_await deleting;
            }
            session.markPathWrittenToDisk(path, plan.text);
        }
        session.updateFileContentLocal(path, plan.text);
    }
    session.dismissAiDiff(path);
    session.clearDiffReview(path);
}

QCoro::Task<void> EditorDiffReviewWidget::rejectAll()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    EditorDiffReviewSession& session = m_session;
    const QString own = m_path;
    const QStringList paths = session.aiDiffBaselinePaths();
    // The question comes first, as for "Reject file", when any of the files
    // was edited after the assistant: answering no rejects nothing.
    QString asked;
    // This review's own file is looked at first, so the question names it when it qualifies. The
    // first match ends the search, because one answer covers all files.
    for (const QString& path : QStringList{own} + paths) {
        if (Rules::rejectNeedsConfirmation(contentOf(path), session.aiDiffBaselineForPath(path).value_or(QString()),
                                           session.assistantContentForPath(path))) {
            asked = path;
            break;
        }
    }
    if (!asked.isEmpty()) {
        auto asking = session.confirmDiscardManualEdits(this, asked);
        const bool yes = co_await asking;
        if (!yes || !alive) {
            session.refreshGitStatus();
            co_return;
        }
    }
    // Worked out before any rejection: rejectPath() dismisses the baseline that this plan is made
    // from.
    const bool removesOwn = Rules::rejectPlan(session.aiDiffBaselineForPath(own), session.createdByTurn(own)).kind
                            == Rules::RejectPlan::Kind::remove;
    for (const QString& path : paths) {
        // The own file comes last, and just once, whether or not it is in the list. Its rejection
        // clears the review this widget belongs to.
        if (path == own)
            continue;
        auto rejecting = rejectPath(path);
        co_await rejecting;
    }
    auto rejecting = rejectPath(own);
    co_await rejecting;
    // Once for all files, after the last write and before anything reads them again.
    session.invalidateDiskReadCache();
    if (removesOwn)
        session.closeFile(own);
    session.refreshGitStatus();
}
