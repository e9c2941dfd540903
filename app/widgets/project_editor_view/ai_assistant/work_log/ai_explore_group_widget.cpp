/*
 * Shows explored items as a one-line header that unfolds into a row per item. setInputs()
 * refreshes the header text at once but rebuilds the rows just when the group is open; toggle()
 * builds them on unfolding, so a folded group does no row work while inputs stream in. A row whose
 * item opens a file gets a click action, which resolves the target against the project folder
 * before handing it to the workspace.
 */
#include "widgets/project_editor_view/ai_assistant/work_log/ai_explore_group_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/ai_explore_group_display.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int chevronSize = 14;

} // namespace

AiExploreLineWidget::AiExploreLineWidget(const AiExploreActivity& member, AiWorkLogWorkspace& workspace,
                                         QWidget* parent)
    : AiWorkLogClickRow(parent), m_member(member), m_workspace(workspace)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 0, 0);
    m_text = new AiWorkLogText(2, this);
    // Passes clicks on the text through to the row, which carries the action.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_text);
    const AiExploreGroupDisplay::SplitLabel split = AiExploreGroupDisplay::splitLabel(member.label);
    QList<AiWorkLogText::Run> runs;
    if (!split.verb.isEmpty())
        runs.append({split.verb, ThemeHelper::textSecondary, aiWorkLogFont(11, 500)});
    // The space is a run of its own, added when both parts exist: a verb "Read" with the rest
    // "a.cpp" gives three runs, while a rest alone gives one with no leading blank.
    if (!split.verb.isEmpty() && !split.rest.isEmpty())
        runs.append({QStringLiteral(" "), ThemeHelper::textMuted, aiWorkLogFont(11)});
    if (!split.rest.isEmpty())
        runs.append({split.rest, ThemeHelper::textMuted, aiWorkLogFont(11)});
    m_text->setRuns(runs);
    // Rows that open no file get no action at all.
    if (opensFile())
        setAction([this] { openFile(); });
}

void AiExploreLineWidget::openFile()
{
    if (!opensFile())
        return;
    // The target comes from the model: only a path inside the project opens.
    const std::optional<QString> path = AiExploreGroupDisplay::openTarget(m_workspace.projectFolder(), m_member.target);
    // No path means the target was refused: the click leaves a warning in the log and opens
    // nothing.
    if (!path) {
        qWarning().noquote() << "AiExploreLineWidget._openFile: not opened, the path is not inside the project:"
                             << *m_member.target;
        return;
    }
    m_workspace.revealAndOpen(*path);
}

AiExploreGroupWidget::AiExploreGroupWidget(AiWorkLogWorkspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_header = new AiWorkLogClickRow(this);
    m_header->setAction([this] { toggle(); });
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 4, 0, 4);
    header->setSpacing(4);
    m_headerText = new AiWorkLogText(1, m_header);
    header->addWidget(m_headerText, 1);
    // The chevron asks for its direction through this callback, so toggle() has no value to pass
    // to it and just requests a repaint.
    header->addWidget(new AiChevronWidget(chevronSize, [this] {
        return m_expanded ? AiChevronDirection::down : AiChevronDirection::right;
    }, m_header), 0, Qt::AlignVCenter);
    layout->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(2, 0, 0, 0);
    m_bodyLayout->setSpacing(1);
    m_body->hide();
    layout->addWidget(m_body);
}

void AiExploreGroupWidget::setInputs(const QList<AiExploreActivity>& members, bool streaming)
{
    // Compared before m_members is overwritten. A change of streaming alone renews the header text
    // but keeps the existing rows.
    const bool changed = members != m_members;
    m_members = members;
    m_streaming = streaming;
    setVisible(!m_members.isEmpty());
    m_headerText->setRuns(
        {{AiExploreGroupDisplay::headerLabel(m_members, m_streaming), ThemeHelper::textMuted, aiWorkLogFont(11)}});
    if (changed && m_expanded)
        rebuildLines();
}

QString AiExploreGroupWidget::headerText() const
{
    return m_headerText->text();
}

// Rebuilds on every unfolding, because inputs that arrived while folded left the rows as they
// were. The rows are made before the body is shown, so the old ones don't appear first.
void AiExploreGroupWidget::toggle()
{
    m_expanded = !m_expanded;
    if (m_expanded)
        rebuildLines();
    m_body->setVisible(m_expanded);
    update();
    m_header->update();
}

void AiExploreGroupWidget::rebuildLines()
{
    // Deleting a widget also takes it out of its layout, so m_bodyLayout needs no emptying. The
    // deletion is immediate, so this must not be called from a row's own click action.
    qDeleteAll(m_lines);
    m_lines.clear();
    for (const AiExploreActivity& member : m_members) {
        auto* line = new AiExploreLineWidget(member, m_workspace, m_body);
        m_bodyLayout->addWidget(line);
        m_lines.append(line);
    }
}
