/*
 * Lets the user settle, file by file, a conflict in which both versions changed the same files.
 * The git controller's conflict supplies the paths and refresh keeps the pane in line with it;
 * m_choices holds what has been decided per path. Selecting a file starts loadSides, which fetches
 * the versions and fills the two diff panes, while showRows and showChoice redraw the list and the
 * right-hand side from the stored state. Changes to the choices or the paths are announced through
 * choicesChanged, after which choices() and isComplete() give the result. Late results are dropped
 * by a lifetime token and a request number.
 */
#include "widgets/project_editor_view/cloud_sync/cloud_sync_conflict_pane.h"

#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "services/ide/editor_font_helper.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr PaletteColor conflictAmber = OrvanePalette::secondary;
constexpr PaletteColor theirsBlue = OrvanePalette::severityInfo;

QFont conflictFont(double size, int weight = 400)
{
    return ThemeHelper::font({size, weight, std::nullopt});
}

// Keeping one side is settled at once, while an edited text counts as settled when no conflict
// markers are left in it. choices(), isComplete() and the row tags all rest on this test.
bool isSettled(const GitConflictChoice& choice)
{
    return choice.kind != GitConflictChoiceKind::edited || !GitAiReconcileHelper::hasConflictMarkers(choice.text);
}

// The tag of a row and its colour.
std::pair<QString, PaletteColor> tagOf(const GitConflictChoice* choice)
{
    // A null choice means that nothing has been decided for the file yet.
    if (!choice)
        return {QStringLiteral("Choose"), ThemeHelper::textMuted};
    switch (choice->kind) {
    case GitConflictChoiceKind::keepMine:
        return {QStringLiteral("Mine"), CloudSyncChip::savedGreen};
    case GitConflictChoiceKind::takeTheirs:
        return {QStringLiteral("Theirs"), theirsBlue};
    case GitConflictChoiceKind::edited:
        break;
    }
    return isSettled(*choice) ? std::pair{QStringLiteral("Edited"), conflictAmber}
                              : std::pair{QStringLiteral("Markers left"), OrvanePalette::danger};
}

// One file both versions changed: its badge, name and folder, and the tag of its choice.
class ConflictRow final : public QWidget {
public:
    // The row is a snapshot: tag and selection are fixed when it is made. showRows builds new rows
    // whenever either may have changed.
    ConflictRow(QString path, std::pair<QString, PaletteColor> tag, bool selected, std::function<void()> onTap,
                QWidget* parent = nullptr)
        : QWidget(parent), m_path(std::move(path)), m_tag(std::move(tag)), m_selected(selected),
          m_onTap(std::move(onTap))
    {
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The callback leads to showRows, which hands the list a new set of rows, so it stays the
        // last thing done here.
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont tagFont = conflictFont(10, 600);
        // The tag is its text plus 6 px on either side, and ends 8 px before the row's right edge.
        // In a row 200 px wide, a 30 px text gives a 42 px tag from 150 to 192, and the file part
        // is told to end at 142.
        const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(m_tag.first) + 12;
        const QRectF tag(width() - tagWidth - 8, (height() - 18) / 2.0, tagWidth, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tag.second.at(0.15).toQColor());
        painter.drawRoundedRect(tag, 4, 4);
        painter.setPen(m_tag.second.toQColor());
        painter.setFont(tagFont);
        painter.drawText(tag, Qt::AlignCenter, m_tag.first);
        cloudSyncPaintFileRow(painter, rect(), m_selected, m_path, conflictAmber, QStringLiteral("!"), tag.left() - 8);
    }

private:
    QString m_path;
    std::pair<QString, PaletteColor> m_tag;
    bool m_selected;
    std::function<void()> m_onTap;
};

// A checkable button flips its own state on a click, so clicking the chosen one would uncheck it.
// choose() ends in showChoice, which sets the three buttons again from the stored choice.
QPushButton* choiceButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(true);
    OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneOutlinedButtonStyle());
    return button;
}

void markChosen(QPushButton* button, bool chosen)
{
    // setChecked does not emit clicked, so redrawing the buttons does not lead back into choose().
    button->setChecked(chosen);
    OrvaneApplicationTheme::setButtonStyle(button, chosen ? ThemeHelper::orvaneFilledButtonStyle()
                                                          : ThemeHelper::orvaneOutlinedButtonStyle());
}

// What one side changed against the version both started from.
QCoro::Task<CloudPushFileDiffResult> sideDiff(QString path, std::optional<QString> side, std::optional<QString> base)
{
    // A missing side means that this side deleted the file; a missing base means that the file is
    // new. The side is tested first, so with both missing the kind is deleted.
    const CloudPushFileChangeKind kind = !side ? CloudPushFileChangeKind::deleted
                                         : !base ? CloudPushFileChangeKind::added
                                                 : CloudPushFileChangeKind::modified;
    // The side is passed as the new text and the base as the old one. A missing version counts as
    // empty, so a deleted file appears as removed lines.
    auto diffing = TextDiffHelper::computeAsync(side.value_or(QString()), base.value_or(QString()),
                                                           ProjectGitVersions::diffContextLines);
    const TextDiffResult diff = co_await diffing;
    co_return CloudPushFileDiffResult{path, kind, diff, std::nullopt};
}

} // namespace

CloudSyncConflictPane::CloudSyncConflictPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 6, 16, 18);
    outer->setSpacing(10);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("conflict_banner"));
    m_banner->setWordWrap(true);
    m_banner->setFont(conflictFont(12, 600));
    m_banner->setStyleSheet(QStringLiteral("#conflict_banner { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 8px; padding: 10px 12px; }")
                                .arg(conflictAmber.css(), conflictAmber.at(0.1).css(), conflictAmber.at(0.35).css()));
    outer->addWidget(m_banner);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    m_files = new CloudSyncRowList;
    m_filesBox = new CloudSyncPanelBox(m_files, this);
    // The stretch factors 26 and 62 give the file list about 30 percent of the width.
    columns->addWidget(m_filesBox, 26);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* choicesRow = new QHBoxLayout;
    choicesRow->setSpacing(8);
    m_keepMine = choiceButton(keepMineLabel, this);
    m_takeTheirs = choiceButton(takeTheirsLabel, this);
    m_edit = choiceButton(editLabel, this);
    m_keepMine->setToolTip(QStringLiteral("Keep your version of this file"));
    m_takeTheirs->setToolTip(QStringLiteral("Take the other version of this file"));
    m_edit->setToolTip(QStringLiteral("Write the text to keep yourself, from both versions"));
    choicesRow->addWidget(m_keepMine);
    choicesRow->addWidget(m_takeTheirs);
    choicesRow->addWidget(m_edit);
    choicesRow->addStretch(1);
    right->addLayout(choicesRow);

    m_views = new QStackedWidget(this);
    auto* sideBySide = new QWidget(m_views);
    auto* sides = new QHBoxLayout(sideBySide);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(12);
    m_mine = new CloudSyncFileDiffPane(m_controllers);
    m_mineBox = new CloudSyncPanelBox(m_mine, sideBySide);
    m_theirs = new CloudSyncFileDiffPane(m_controllers);
    m_theirsBox = new CloudSyncPanelBox(m_theirs, sideBySide);
    sides->addWidget(m_mineBox, 1);
    sides->addWidget(m_theirsBox, 1);
    // Must be the first page of the stack, because showChoice returns to it as widget(0).
    m_views->addWidget(sideBySide);

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("conflict_merged_text"));
    QFont code(EditorFontHelper::family());
    code.setPointSizeF(11);
    m_editor->setFont(code);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: transparent; padding: 6px; }")
                                .arg(ThemeHelper::text.css()));
    m_editorBox = new CloudSyncPanelBox(m_editor, m_views);
    m_views->addWidget(m_editorBox);
    right->addWidget(m_views, 1);
    columns->addLayout(right, 62);
    outer->addLayout(columns, 1);

    connect(m_keepMine, &QPushButton::clicked, this, [this] { choose(GitConflictChoiceKind::keepMine); });
    connect(m_takeTheirs, &QPushButton::clicked, this, [this] { choose(GitConflictChoiceKind::takeTheirs); });
    connect(m_edit, &QPushButton::clicked, this, [this] { choose(GitConflictChoiceKind::edited); });
    // Runs on every change of the text, but returns when showChoice itself fills the editor. A
    // real edit replaces the stored choice with the whole text, so the row's tag switches between
    // "Markers left" and "Edited" as the user types.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_filling || !m_selected)
            return;
        m_choices.insert(*m_selected, GitConflictChoice{*m_selected, GitConflictChoiceKind::edited, m_editor->toPlainText()});
        showRows();
        showChoice();
        Q_EMIT choicesChanged();
    });
    connect(&m_controllers->git(), &ControllerProjectGit::changed, this, [this] { refresh(); });
    // Comes last, since it writes to the widgets created above and may select and load the first
    // file straight away.
    refresh();
}

CloudSyncConflictPane::~CloudSyncConflictPane()
{
    // loadSides may still be waiting when the pane goes. Ending the lifetime makes its token
    // false, so it stops before using any member.
    m_lifetime.end();
}

// Runs when the git controller reports a change and once from the constructor. Choices for paths
// still in conflict survive, and so do the selected file and its loaded sides, which are not read
// again.
void CloudSyncConflictPane::refresh()
{
    const QStringList paths = m_controllers->git().conflict() ? m_controllers->git().conflict()->paths : QStringList{};
    const bool changed = paths != m_paths;
    m_paths = paths;
    // keys() returns a list of its own, so entries can be removed from m_choices during the loop.
    for (const QString& path : m_choices.keys())
        if (!m_paths.contains(path))
            m_choices.remove(path);
    m_banner->setText(m_paths.size() == 1
                          ? QStringLiteral("Both versions changed this file. Choose what to keep, then save.")
                          : QStringLiteral("Both versions changed these %1 files. Choose what to keep in each, then save.")
                                .arg(m_paths.size()));
    // The selected file has left the conflict, or none was selected. The old state is cleared
    // first, so that with no paths left the pane has neither a selection nor sides, and showChoice
    // reports that nothing is left to choose.
    if (!m_selected || !m_paths.contains(*m_selected)) {
        m_selected.reset();
        m_sides.reset();
        if (!m_paths.isEmpty())
            selectFile(m_paths.first());
    }
    // Needed even after selectFile, which is not called when the selection still stands or no path
    // is left.
    showRows();
    showChoice();
    // Compares the lists as they are, so a mere change of order also sends the signal. Other news
    // from the controller does not.
    if (changed)
        Q_EMIT choicesChanged();
}

void CloudSyncConflictPane::selectFile(const QString& path)
{
    // A file that is already loaded is not loaded again. Selecting one that is still loading
    // starts a new request.
    if (!m_paths.contains(path) || (m_selected == path && m_sides))
        return;
    m_selected = path;
    // Without sides showChoice shows "Loading…" and disables Edit, so the previous file's diffs
    // are not shown under the new name.
    m_sides.reset();
    showRows();
    showChoice();
    // The coroutine runs at once up to its first wait and later compares its path with m_selected,
    // so the selection has to be set before this call.
    GuardedScope::start(loadSides(path));
}

// Follows the order of m_paths and leaves out files that are undecided or still contain markers,
// so the list can be shorter than the conflict.
QList<GitConflictChoice> CloudSyncConflictPane::choices() const
{
    QList<GitConflictChoice> chosen;
    for (const QString& path : m_paths)
        if (const auto found = m_choices.constFind(path); found != m_choices.cend() && isSettled(*found))
            chosen.append(*found);
    return chosen;
}

bool CloudSyncConflictPane::isComplete() const
{
    // With three files, two decided and one edited with markers left, choices() has two entries
    // and the answer is false. An empty conflict is not complete either.
    return !m_paths.isEmpty() && choices().size() == m_paths.size();
}

QString CloudSyncConflictPane::choiceLabel(const QString& path) const
{
    const auto found = m_choices.constFind(path);
    return tagOf(found == m_choices.cend() ? nullptr : &*found).first;
}

QWidget* CloudSyncConflictPane::rowFor(const QString& path) const
{
    const qsizetype index = m_paths.indexOf(path);
    if (index < 0)
        return nullptr;
    // Relies on the rows standing in the layout in the order of m_paths from index 0, which is how
    // showRows lists them.
    QLayoutItem* item = m_files->rowLayout()->itemAt(int(index));
    return item ? item->widget() : nullptr;
}

void CloudSyncConflictPane::choose(GitConflictChoiceKind kind)
{
    if (!m_selected)
        return;
    const QString path = *m_selected;
    if (kind == GitConflictChoiceKind::edited) {
        // The text to edit: an earlier edit, else the file with both versions marked.
        const auto earlier = m_choices.constFind(path);
        // Falls back step by step: the earlier edit, the merged text, the user's own version, and
        // last an empty text.
        const QString text = earlier != m_choices.cend() && earlier->kind == GitConflictChoiceKind::edited
            ? earlier->text
            : (m_sides ? m_sides->merged.value_or(m_sides->mine.value_or(QString())) : QString());
        m_choices.insert(path, GitConflictChoice{path, kind, text});
    } else {
        // Overwrites the entry, including any edited text in it. Going from Edit to Mine and back
        // to Edit therefore starts again from the merged text.
        m_choices.insert(path, GitConflictChoice{path, kind, {}});
    }
    showRows();
    showChoice();
    // Has to follow showChoice, which brings the editor's page to the front.
    if (kind == GitConflictChoiceKind::edited)
        m_editor->setFocus(Qt::OtherFocusReason);
    Q_EMIT choicesChanged();
}

void CloudSyncConflictPane::showRows()
{
    QList<QWidget*> rows;
    for (const QString& path : m_paths) {
        const auto found = m_choices.constFind(path);
        rows.append(new ConflictRow(path, tagOf(found == m_choices.cend() ? nullptr : &*found), m_selected == path,
                                    [this, path] { selectFile(path); }));
    }
    m_files->setRows(rows);
    m_filesBox->setTitles(QStringLiteral("Changed on both sides"),
                          QStringLiteral("%1 of %2 chosen").arg(choices().size()).arg(m_paths.size()));
}

// Redraws the buttons, the visible page, the titles and the messages from m_selected, m_choices
// and m_sides, and changes none of them. It can therefore be called after any change of state.
void CloudSyncConflictPane::showChoice()
{
    const auto found = m_selected ? m_choices.constFind(*m_selected) : m_choices.cend();
    const GitConflictChoice* choice = found == m_choices.cend() ? nullptr : &*found;
    // While the sides are unknown the file is taken for text, so the tooltip does not claim that
    // it cannot be edited. The Edit button still stays disabled until they arrive.
    const bool text = !m_sides || m_sides->isText;
    m_keepMine->setEnabled(m_selected.has_value());
    m_takeTheirs->setEnabled(m_selected.has_value());
    m_edit->setEnabled(m_selected.has_value() && m_sides && text);
    m_edit->setToolTip(text ? QStringLiteral("Write the text to keep yourself, from both versions")
                            : QStringLiteral("This file cannot be edited as text"));
    markChosen(m_keepMine, choice && choice->kind == GitConflictChoiceKind::keepMine);
    markChosen(m_takeTheirs, choice && choice->kind == GitConflictChoiceKind::takeTheirs);
    markChosen(m_edit, choice && choice->kind == GitConflictChoiceKind::edited);

    const bool editing = choice && choice->kind == GitConflictChoiceKind::edited;
    m_views->setCurrentWidget(editing ? static_cast<QWidget*>(m_editorBox) : m_views->widget(0));
    if (editing) {
        // setPlainText would reset the cursor and the undo history. While the user types, the
        // editor already holds the stored text, so this is skipped.
        if (m_editor->toPlainText() != choice->text) {
            // setPlainText emits textChanged. Without the flag its handler would write to
            // m_choices while `choice` still points into it, and would call this method again.
            m_filling = true;
            m_editor->setPlainText(choice->text);
            m_filling = false;
        }
        m_editorBox->setTitles(QStringLiteral("Merged text"),
                               isSettled(*choice) ? QStringLiteral("This text is saved for ") + *m_selected
                                                  : QStringLiteral("Remove the conflict markers (<<<<<<<, =======, "
                                                                   ">>>>>>>) and keep what belongs"));
    }
    const QString name = m_selected ? m_selected->section(u'/', -1) : QString();
    m_mineBox->setTitles(QStringLiteral("Mine"), name.isEmpty() ? std::nullopt
                                                                : std::optional(QStringLiteral("Your version of ") + name));
    m_theirsBox->setTitles(QStringLiteral("Theirs"),
                           name.isEmpty() ? std::nullopt : std::optional(QStringLiteral("The other version of ") + name));
    // There is no branch for a loaded text file: its panes keep the diffs that loadSides put
    // there.
    if (!m_selected) {
        m_mine->showMessage(QStringLiteral("Nothing left to choose"));
        m_theirs->showMessage(QStringLiteral("Nothing left to choose"));
    } else if (!m_sides) {
        m_mine->showMessage(QStringLiteral("Loading\u2026"));
        m_theirs->showMessage(QStringLiteral("Loading\u2026"));
    } else if (!m_sides->isText) {
        m_mine->showMessage(QStringLiteral("This file cannot be shown as text"));
        m_theirs->showMessage(QStringLiteral("This file cannot be shown as text"));
    }
}

QCoro::Task<void> CloudSyncConflictPane::loadSides(QString path)
{
    // The token and the path belong to the coroutine, so both can still be read after the pane is
    // gone.
    const LifetimeGuard::Token alive = m_lifetime.token();
    const int request = m_requests.begin();
    auto reading = m_controllers->git().conflictSides(path);
    const GitConflictSides sides = co_await reading;
    // The token is tested first, because m_requests and m_selected are members of the pane. The
    // second test drops the result when another request or another file has taken over during the
    // wait.
    if (!alive || !m_requests.accepts(request, m_selected, path))
        co_return;
    auto mineDiffing = sideDiff(path, sides.mine, sides.base);
    const CloudPushFileDiffResult mine = co_await mineDiffing;
    auto theirsDiffing = sideDiff(path, sides.theirs, sides.base);
    const CloudPushFileDiffResult theirs = co_await theirsDiffing;
    // Computing the two diffs waited again, so the same checks are repeated before anything is
    // stored or shown.
    if (!alive || !m_requests.accepts(request, m_selected, path))
        co_return;
    // Set after both diffs are ready, so "Loading…" stays up until the panes can be filled
    // together.
    m_sides = sides;
    if (sides.isText) {
        m_mine->showDiff(mine);
        m_theirs->showDiff(theirs);
    }
    // Enables Edit for a text file, or replaces the loading message with the note that the file
    // cannot be shown as text.
    showChoice();
}
