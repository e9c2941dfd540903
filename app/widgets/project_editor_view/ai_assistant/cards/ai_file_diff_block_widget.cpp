/*
 * Draws one file change from stored state and fills in what the state lacks. setInputs() stores
 * the card, rebuild() brings the widgets in line with currentCard(), and a weak card then goes
 * through startCompletion() to the coroutine complete(), which leaves its result in m_enriched and
 * rebuilds. Unfolding computes a full diff into m_expandedDiff, first fetching a baseline when the
 * old text is missing. The coroutines hold a QPointer to the card, because it can be deleted while
 * they wait.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/project/diff_baseline_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "model/ai/ai_path_display_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_file_diff_open_flow.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/diff/code_diff_count_badge.h"
#include "widgets/common/diff/code_diff_view_widget.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/preview/media_preview_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_app_signals.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int chevronSize = 16;
constexpr int spinnerSize = 12;
constexpr double spinnerStroke = 1.6;

// The card's fold button: a 16 px chevron, up while unfolded.
class FoldChevron final : public QWidget {
public:
    explicit FoldChevron(std::function<void()> action, QWidget* parent = nullptr)
        : QWidget(parent), m_action(std::move(action))
    {
        setFixedSize(chevronSize, chevronSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        MaterialIcons::paint(&painter, QRectF(rect()),
                             m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), chevronSize,
                             ThemeHelper::textMuted.toQColor());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
    bool m_expanded = false;
};

// Decides whether finished work survives a new input: when equal, the completed card, the unfolded
// diff and the retry count are kept. Previews are compared by their number of lines, not line by
// line.
bool sameInput(const AiFileDiffActivity& a, const AiFileDiffActivity& b)
{
    return a.path == b.path && a.additions == b.additions && a.deletions == b.deletions
           && a.newContent == b.newContent && a.oldContent == b.oldContent
           && a.previewLines.size() == b.previewLines.size();
}

// Whether a completion gained nothing over the card it started from.
bool gainedNothing(const AiFileDiffActivity& result, const AiFileDiffActivity& input)
{
    // Previews count as equal when their size and first line match, so the remaining lines are not
    // compared. A different path, text or count is already a gain.
    if (result.previewLines.size() != input.previewLines.size())
        return false;
    if (!result.previewLines.isEmpty() && !input.previewLines.isEmpty()) {
        const AiDiffLine& a = result.previewLines.first();
        const AiDiffLine& b = input.previewLines.first();
        if (a.type != b.type || a.text != b.text)
            return false;
    }
    return result.additions == input.additions && result.deletions == input.deletions && result.path == input.path
           && result.oldContent == input.oldContent && result.newContent == input.newContent
           && result.isNewFile == input.isNewFile;
}

} // namespace

// The delegated constructor runs first, so the palette source and all child widgets exist before
// the signals are connected. Using the card as context ends both connections when it is destroyed.
AiFileDiffBlockWidget::AiFileDiffBlockWidget(FollowingTheApplication, AiFileDiffCards cards, QWidget* parent)
    : AiFileDiffBlockWidget(cards, parent)
{
    AiFileDiffAppSignals& changes = cards.changes;
    connect(&changes, &AiFileDiffAppSignals::paletteChanged, this, [this] {
        const CodeEditorThemePalette palette = m_paletteSource.codeEditorPalette();
        if (palette.id == m_palette.id)
            return;
        m_palette = palette;
        rebuild();
    });
    connect(&changes, &AiFileDiffAppSignals::projectFolderChanged, this, [this] {
        // The completed card was worked out against the previous folder, so it is dropped and the
        // retry count starts over. needsCompletion() then judges the plain input again.
        m_enriched.reset();
        m_retries = 0;
        rebuild();
        if (needsCompletion())
            startCompletion(m_input);
    });
}

AiFileDiffBlockWidget::AiFileDiffBlockWidget(AiFileDiffCards cards, QWidget* parent)
    : QWidget(parent), m_n(cards.neighbours), m_paletteSource(cards.palette), m_audio(cards.sounds)
{
    // Must be read before the badges below are created, since they take the palette in their
    // constructors.
    m_palette = m_paletteSource.codeEditorPalette();
    m_layout = new QVBoxLayout(this);
    // Leaves one pixel free on each side so the children don't cover the outline drawn in
    // paintEvent().
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);

    auto* headerRow = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(10, 7, 10, 7);
    headerLayout->setSpacing(0);
    m_header = new AiWorkLogClickRow(headerRow);
    m_header->setAction([this] { openFile(); });
    auto* target = new QHBoxLayout(m_header);
    target->setContentsMargins(0, 0, 0, 0);
    target->setSpacing(0);
    m_title = new AiWorkLogText(1, m_header);
    // The title takes no stretch, so the badges follow directly after it and the trailing stretch
    // takes the spare width.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    target->addWidget(m_title, 0);
    target->addSpacing(8);
    m_added = new CodeDiffCountBadge(0, m_palette, true, m_header);
    target->addWidget(m_added);
    target->addSpacing(6);
    m_removed = new CodeDiffCountBadge(0, m_palette, false, m_header);
    target->addWidget(m_removed);
    m_newFile = new AiMetaBadge(QStringLiteral("New file"), m_header);
    target->addWidget(m_newFile);
    m_spinner = new OrvaneSpinner(spinnerSize, m_header);
    m_spinner->setStroke(spinnerStroke, 0);
    m_spinner->setColor(ThemeHelper::primary.at(0.85).toQColor());
    target->addWidget(m_spinner);
    target->addStretch(1);
    headerLayout->addWidget(m_header, 1);
    headerLayout->addSpacing(4);
    // The chevron sits beside m_header, not inside it, so folding the card doesn't also trigger
    // the header's open action.
    m_chevron = new FoldChevron([this] { toggleExpanded(); }, headerRow);
    headerLayout->addWidget(m_chevron);
    m_layout->addWidget(headerRow);

    m_diffView = new CodeDiffViewWidget(this);
    m_layout->addWidget(m_diffView);
    m_diffView->hide();
}

AiFileDiffBlockWidget::~AiFileDiffBlockWidget() = default;

// ---- derived values ------------------------------------------------------------------

AiFileDiffActivity AiFileDiffBlockWidget::currentCard() const
{
    // A completed card hides the input entirely until it is reset. The counts are ensured on each
    // call and the result is a copy, so callers take it once and work on that.
    return AiCursorFileDiffHelper::ensureDiffCounts(m_enriched ? *m_enriched : m_input);
}

bool AiFileDiffBlockWidget::hasUsefulPreview(const AiFileDiffActivity& card) const
{
    return AiCursorFileDiffHelper::hasUsefulPreview(card);
}

bool AiFileDiffBlockWidget::isWeak(const AiFileDiffActivity& card) const
{
    // Weak means there is no useful preview, or there is one that looks like a whole-file dump
    // left by a missing baseline.
    return !(hasUsefulPreview(card) && !AiCursorFileDiffHelper::looksLikeMissingBaselineDump(card));
}

std::optional<QString> AiFileDiffBlockWidget::projectFolder() const
{
    return m_n.editor.projectFolder();
}

bool AiFileDiffBlockWidget::needsCompletion() const
{
    // Without a project folder, setInputs() and the retries leave a weak card as it is.
    return isWeak(currentCard()) && projectFolder().has_value();
}

bool AiFileDiffBlockWidget::isMedia() const
{
    return ProjectWorkspaceHelper::isMediaPreviewPath(currentCard().path);
}

bool AiFileDiffBlockWidget::canExpand() const
{
    const AiFileDiffActivity card = currentCard();
    // m_expanded comes first so that an unfolded card can still be folded after its content
    // shrinks.
    return m_expanded || !card.previewLines.isEmpty() || hiddenLineCount() >= 1 || card.hunkCount >= 2
           || (card.newContent && !card.newContent->isEmpty());
}

bool AiFileDiffBlockWidget::hasContent() const
{
    const AiFileDiffActivity card = currentCard();
    return (card.newContent && !card.newContent->isEmpty()) || !card.previewLines.isEmpty() || card.isNewFile
           || card.additions > 0 || card.deletions > 0;
}

QList<AiDiffLine> AiFileDiffBlockWidget::visibleLines() const
{
    // Has the same three cases as hiddenLineCount(), and the two must stay in step: unfolded with
    // a full diff, unfolded while only the stored preview exists, and folded. Otherwise the hint
    // would give a wrong number of hidden lines.
    const AiFileDiffActivity card = currentCard();
    if (m_expanded)
        return m_expandedDiff ? m_expandedDiff->lines() : card.previewLines;
    return AiCursorFileDiffHelper::collapsedPreviewLines(card.previewLines);
}

int AiFileDiffBlockWidget::hiddenLineCount() const
{
    const AiFileDiffActivity card = currentCard();
    // A full diff hides nothing. Without one, the lines the stored preview left out still count as
    // hidden, and a negative stored count is read as zero.
    if (m_expanded)
        return m_expandedDiff ? 0 : std::max(0, card.remainingLineCount);
    return AiCursorFileDiffHelper::collapsedHiddenLineCount(card.previewLines, card.remainingLineCount);
}

// ---- inputs and view -------------------------------------------------------------------

void AiFileDiffBlockWidget::setInputs(const AiFileDiffActivity& fileDiff, bool live, const QString& displayLabel)
{
    // Must be worked out before m_input is overwritten, because the comparison needs the previous
    // card.
    const bool first = !m_hasInput;
    const bool changed = first || !sameInput(fileDiff, m_input);
    m_input = fileDiff;
    m_hasInput = true;
    m_live = live;
    m_displayLabel = displayLabel;
    // Work derived from the old input no longer fits the new one. An unchanged input keeps it, so
    // a change of label or live state alone just redraws.
    if (changed && !first) {
        m_expandedDiff.reset();
        m_enriched.reset();
        m_retries = 0;
    }
    rebuild();
    if (!changed || !needsCompletion())
        return;
    if (first) {
        // After the first frame, never during a build.
        QPointer<AiFileDiffBlockWidget> self = this;
        // By the time this runs the card may be gone or may hold another input, so both are
        // checked again and the current m_input is used rather than a captured copy.
        GuardedScope::post(this, [self] {
            if (self && self->needsCompletion())
                self->startCompletion(self->m_input);
        });
        return;
    }
    startCompletion(m_input);
}

// Derives every header part and the body from the current state, so it can follow any state change
// and be repeated. It starts no completion itself; callers decide that.
void AiFileDiffBlockWidget::rebuild()
{
    const AiFileDiffActivity card = currentCard();
    const QString label = m_displayLabel.trimmed();
    m_title->setRuns({{label.isEmpty() ? AiPathDisplayHelper::forChat(card.path) : label, ThemeHelper::text,
                       aiWorkLogFont(12, 500)}});
    const bool media = isMedia();
    m_added->setCount(card.additions, m_palette, true);
    m_added->setVisible(!media && card.additions > 0);
    m_removed->setCount(card.deletions, m_palette, false);
    m_removed->setVisible(!media && card.deletions > 0);
    // The label stands in for missing counts: a new file with 12 added lines shows its count badge
    // instead, and a streaming card shows the spinner.
    m_newFile->setVisible(card.isNewFile && card.additions == 0 && card.deletions == 0 && !m_live);
    m_spinner->setVisible(m_live);
    // The cast holds because the constructor is the only place that sets m_chevron. The header can
    // only name it as a QWidget, since FoldChevron is local to this file.
    auto* chevron = static_cast<FoldChevron*>(m_chevron);
    chevron->setExpanded(m_expanded);
    chevron->setVisible(!media && !m_live && hasContent() && canExpand());

    if (media) {
        m_diffView->hide();
        const QString key = QStringLiteral("ai-diff-media|") + card.path;
        // The preview is kept while the path stays the same, so repeated rebuilds don't create it
        // anew. The key and m_media are set and cleared together, so a matching key means the
        // widget exists.
        if (key != m_mediaKey) {
            delete m_media;
            m_media = new MediaPreviewWidget(card.path, projectFolder().value_or(QString()),
                                             QColor::fromRgba(m_palette.background), m_audio, this);
            m_media->setFixedHeight(mediaPreviewHeight);
            m_layout->addWidget(m_media);
            m_mediaKey = key;
        }
        m_media->show();
    } else {
        if (m_media) {
            delete m_media;
            m_media = nullptr;
            // Without this, going back to the same media path would match the old key and then use
            // a null preview.
            m_mediaKey.clear();
        }
        const QList<AiDiffLine> lines = visibleLines();
        if (hasContent() && !lines.isEmpty()) {
            const int hidden = hiddenLineCount();
            CodeDiffViewWidget::Options options;
            options.filePath = card.path;
            options.lines = lines;
            if (m_expanded)
                options.maxHeight = expandedMaxHeight;
            options.showTruncationHint = !m_expanded && hidden >= 1;
            options.hiddenLineCount = hidden;
            // The callback is handed to the view and may run later, so it holds a guarded pointer.
            // Whether it unfolds the card or opens the file is fixed at this rebuild.
            QPointer<AiFileDiffBlockWidget> self = this;
            const bool expandable = canExpand();
            options.onExpand = [self, expandable] {
                if (!self)
                    return;
                if (expandable)
                    self->toggleExpanded();
                else
                    self->openFile();
            };
            options.fontSize = 11;
            options.lineHeight = 1.45;
            options.palette = m_palette;
            // Highlighting and lazy rows are used for the unfolded diff only; the folded preview
            // is short.
            options.highlight = m_expanded;
            options.lazyRows = m_expanded;
            m_diffView->setOptions(std::move(options));
            m_diffView->show();
        } else {
            m_diffView->hide();
        }
    }
    updateGeometry();
    update();
}

void AiFileDiffBlockWidget::toggleExpanded()
{
    // m_expandedDiff survives folding, so unfolding again with the same input reuses it instead of
    // computing the diff again.
    m_expanded = !m_expanded;
    const AiFileDiffActivity card = currentCard();
    bool repair = false;
    if (m_expanded && !m_expandedDiff && card.newContent) {
        // An empty old text is acceptable only for a new file, where every line really is added.
        // For an existing file it would show the whole content as added, so the baseline is
        // fetched first.
        const bool hasOld = card.oldContent && !card.oldContent->isEmpty();
        if (hasOld || card.isNewFile)
            m_expandedDiff = TextDiffHelper::computeFull(*card.newContent, card.oldContent.value_or(QString()));
        else
            repair = true;
    }
    // Rebuilding before the repair unfolds the card at once with the stored preview; the full diff
    // replaces it when the baseline arrives.
    rebuild();
    if (repair)
        GuardedScope::start(repairExpandedDiffBaseline());
    // The user may unfold a card whose earlier completion gained nothing, so a weak one gets
    // another attempt.
    if (m_expanded && isWeak(card))
        startCompletion(card);
}

QCoro::Task<void> AiFileDiffBlockWidget::repairExpandedDiffBaseline()
{
    const QPointer self(this);
    const AiFileDiffActivity card = currentCard();
    auto repairing = m_n.sources.repairStoredBaseline(projectFolder().value_or(QString()),
                                                      m_n.editor.resolveEditorRelativePath(card.path),
                                                      card.oldContent.value_or(QString()));
    const QString baseline = co_await repairing;
    // Nothing is applied if the card was deleted or folded during the wait, or if no baseline was
    // found; the stored preview then stays.
    if (!self || baseline.isEmpty() || !m_expanded)
        co_return;
    // The card is read again because a new input or a completion may have replaced it during the
    // wait.
    const AiFileDiffActivity now = currentCard();
    if (!now.newContent)
        co_return;
    m_expandedDiff = TextDiffHelper::computeFull(*now.newContent, baseline);
    rebuild();
}

void AiFileDiffBlockWidget::openFile()
{
    GuardedScope::start(AiFileDiffOpenFlow::openCard(m_n, currentCard(), this));
}

// ---- background completion -------------------------------------------------------------

void AiFileDiffBlockWidget::startCompletion(AiFileDiffActivity card)
{
    // Raising the generation makes any completion still running stale, so it stops at its next
    // check and only the newest one can store a result.
    const quint64 generation = m_generation.next();
    GuardedScope::start(complete(std::move(card), generation));
}

// Gathers the resolved path, the editor's synced text, the known baselines and, where needed, the
// committed text, then has the card enriched from them. After each wait it checks that the card
// still exists and that its generation is current, before touching any member.
QCoro::Task<void> AiFileDiffBlockWidget::complete(AiFileDiffActivity card, quint64 generation)
{
    const QPointer self(this);
    const std::optional<QString> folder = projectFolder();
    AiFileDiffOpenFlow flow(m_n);
    auto resolving = flow.projectPath(card.path);
    const QString path = co_await resolving;
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    // The synced text may be known under the resolved path or under the path as the card spells
    // it, so both are tried, the resolved one first.
    std::optional<QString> synced = m_n.editor.syncedCleanContentForPath(path);
    if (!synced)
        synced = m_n.editor.syncedCleanContentForPath(card.path);
    AiFileTextMap baselines = m_n.reviews.aiDiffBaselinesSnapshot();
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.streamBaselinesForDisplay());

    const bool dump = AiCursorFileDiffHelper::looksLikeMissingBaselineDump(card);
    QString headPath;
    QString headText;
    const bool usableOld = card.oldContent && DiffBaselineHelper::isUsableBaselineText(*card.oldContent);
    // The committed text is read only when it can help: the card has no preview, looks like a dump
    // or lacks a usable old text. It also needs a project folder and a path that passes the
    // project check.
    if (folder && flow.isSafeProjectPath(path) && (card.previewLines.isEmpty() || dump || !usableOld)) {
        auto repairing = m_n.sources.repairStoredBaseline(*folder, path, QString());
        const QString committed = co_await repairing;
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        if (!committed.isEmpty()) {
            // Stored under both spellings of the path, so a lookup by either one finds it.
            baselines.insert(path, committed);
            baselines.insert(card.path, committed);
        }
        headPath = path;
        headText = committed;
    }
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    AiFileDiffActivity input = card;
    if (path != card.path)
        input.path = path;
    // A card whose preview is already useful and no dump is not forced to be worked out again.
    const bool force = !hasUsefulPreview(card) || dump;
    // The committed text read above; no git runs on the worker.
    const AiCursorFileDiffHelper::HeadText head = [headPath, headText](const QString&, const QString& at) {
        // Answers from the captured copies, without touching the card. Any path other than the one
        // read above gets an empty text, as does a file with no committed text.
        return at == headPath ? headText : QString();
    };
    auto enriching = AiCursorFileDiffHelper::enrichFromWorkspaceAsync(input, force, baselines, folder, synced, head);
    const AiFileDiffActivity result = co_await enriching;
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    // Compared with the original card, not with input, so a result that merely carries a corrected
    // path still counts as a gain and is kept.
    if (gainedNothing(result, card)) {
        scheduleRetry(generation);
        co_return;
    }
    m_enriched = result;
    rebuild();
}

void AiFileDiffBlockWidget::scheduleRetry(quint64 generation)
{
    const AiFileDiffActivity card = currentCard();
    // Only a card with counts but no preview lines is worth retrying, since its counts show that a
    // change exists. After the third retry m_retries equals maxRetries, so a further failure ends
    // here.
    if (m_retries >= maxRetries || !card.previewLines.isEmpty() || (card.additions == 0 && card.deletions == 0))
        return;
    ++m_retries;
    const std::chrono::milliseconds wait = retryStep * m_retries;
    // A completion started during the wait raises the generation, which turns this timer into a
    // no-op. Otherwise the retry starts from the plain input and raises the generation itself,
    // while m_retries keeps counting until the input or folder changes.
    AppClock::instance().singleShot(wait, this, [this, generation] {
        if (m_generation.isCurrent(generation) && needsCompletion())
            startCompletion(m_input);
    });
}

void AiFileDiffBlockWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.setBrush(ThemeHelper::panel.toQColor());
    // With the half-pixel inset, the one-pixel pen covers whole pixels along the straight edges
    // instead of blurring over two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- test seam ---------------------------------------------------------------------------

QString AiFileDiffBlockWidget::Testing::title(const AiFileDiffBlockWidget& card)
{
    return card.m_title->text();
}

QStringList AiFileDiffBlockWidget::Testing::badges(const AiFileDiffBlockWidget& card)
{
    QStringList out;
    // isHidden() reports the card's own choice, whereas isVisible() would also be false whenever
    // the card's window is not shown. The other checks here rely on the same distinction.
    if (!card.m_added->isHidden())
        out.append(card.m_added->text());
    if (!card.m_removed->isHidden())
        out.append(card.m_removed->text());
    return out;
}

bool AiFileDiffBlockWidget::Testing::showsNewFileLabel(const AiFileDiffBlockWidget& card)
{
    return !card.m_newFile->isHidden();
}

bool AiFileDiffBlockWidget::Testing::showsSpinner(const AiFileDiffBlockWidget& card)
{
    return !card.m_spinner->isHidden();
}

bool AiFileDiffBlockWidget::Testing::showsChevron(const AiFileDiffBlockWidget& card)
{
    return !card.m_chevron->isHidden();
}

bool AiFileDiffBlockWidget::Testing::showsMedia(const AiFileDiffBlockWidget& card)
{
    // m_media is null unless the last rebuild was for a media path, so it is tested first.
    return card.m_media && !card.m_media->isHidden();
}

const CodeDiffViewWidget* AiFileDiffBlockWidget::Testing::diffView(const AiFileDiffBlockWidget& card)
{
    return card.m_diffView->isHidden() ? nullptr : card.m_diffView;
}
