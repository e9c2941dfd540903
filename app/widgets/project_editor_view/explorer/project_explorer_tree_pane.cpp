/*
 * Shows the project tree as a flat list of rows and turns mouse and key events into file opens,
 * folder toggles, and rename and menu signals. Expanding or collapsing edits the row list in place
 * and tells the session afterwards; a new tree or a different expanded set from the session
 * rebuilds it. Both ways end in publishViewState, which updates what the delegate paints, the
 * rename field and any pending scroll. Rows point into the tree's nodes, so they must be dropped
 * before the tree they came from is released.
 */
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"

#include "services/scrivel/frame_scheduler.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "services/ide/ide_explorer_tap_helper.h"
#include "services/ide/project_explorer_menu_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/project_editor_view/explorer/explorer_file_selection_controller.h"
#include "widgets/project_editor_view/explorer/explorer_row_shell.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr double fileIconEdge = 15.0;
constexpr double chevronEdge = 14.0;
constexpr double chevronGap = 2.0;
constexpr double indentStep = 14.0;
constexpr double indentBase = 8.0;
constexpr double fileIconOffset = 18.0;

// At depth 2 a folder starts at 2 * 14 + 8 = 36 and a file at 36 + 18 = 54. The folder's chevron
// and gap take 16 of its leading space, so its icon sits at 52, nearly in line with the file's.
double indentFor(const ProjectExplorerVisibleRow& row)
{
    return row.depth * indentStep + indentBase + (row.isFile ? fileIconOffset : 0.0);
}

double leadingWidthFor(const ProjectExplorerVisibleRow& row)
{
    return row.isFile ? fileIconEdge : chevronEdge + chevronGap + IdeIconPainting::folderBoxEdge;
}

void paintChevron(QPainter& painter, const QRectF& box, bool down, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = box.center();
    const double r = box.width() * 0.2;
    QPainterPath path;
    if (down) {
        path.moveTo(c.x() - r, c.y() - r / 2);
        path.lineTo(c.x(), c.y() + r / 2);
        path.lineTo(c.x() + r, c.y() - r / 2);
    } else {
        path.moveTo(c.x() - r / 2, c.y() - r);
        path.lineTo(c.x() + r / 2, c.y());
        path.lineTo(c.x() - r / 2, c.y() + r);
    }
    painter.drawPath(path);
    painter.restore();
}

// Leaves room below the last row and lets the pane ask for an up-to-date
// scroll range before it jumps.
class ExplorerListView final : public QListView {
public:
    using QListView::QListView;
    // Lays the items out at once instead of when the view next gets to it, so that the scroll
    // bar's range already counts rows just inserted or removed.
    void refreshGeometries()
    {
        doItemsLayout();
        updateGeometries();
    }

protected:
    // The range is set after the base class has run, which sets one of its own without the space
    // at the bottom. The maximum does not go below 0, for lists shorter than the viewport.
    void updateGeometries() override
    {
        QListView::updateGeometries();
        const int rows = model() ? model()->rowCount() : 0;
        const int content = rows * ProjectExplorerTreePane::rowHeight + ProjectExplorerTreePane::bottomSpace;
        verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
    }
};

} // namespace

// Holds the visible rows for the list view. Changes to rows go through the methods that announce
// them, so that the view's persistent indexes follow the move; the pane's destructor clears rows
// directly, after detaching the view.
class ProjectExplorerRowModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return rows[size_t(index.row())].node->name;
        return {};
    }

    void reset(ProjectExplorerRows next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    void insertAt(int position, const ProjectExplorerRows& added)
    {
        if (added.empty())
            return;
        // Qt wants the last index inclusive: three rows at position 5 are announced as 5 to 7. An
        // empty list would give a last index before the first, hence the return above.
        beginInsertRows({}, position, position + int(added.size()) - 1);
        rows.insert(rows.begin() + position, added.begin(), added.end());
        endInsertRows();
    }
    void removeRange(int first, int count)
    {
        if (count <= 0)
            return;
        beginRemoveRows({}, first, first + count - 1);
        rows.erase(rows.begin() + first, rows.begin() + first + count);
        endRemoveRows();
    }
    // Asks for a repaint of one row; -1 or a row past the end is ignored, so callers can pass on a
    // missing row unchecked.
    void touch(int row)
    {
        if (row >= 0 && row < int(rows.size()))
            Q_EMIT dataChanged(index(row), index(row));
    }

    ProjectExplorerRows rows;
};

class ProjectExplorerRowDelegate final : public QStyledItemDelegate {
public:
    explicit ProjectExplorerRowDelegate(ProjectExplorerTreePane* pane) : QStyledItemDelegate(pane), m_pane(pane) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), ProjectExplorerTreePane::rowHeight};
    }

    // Paints from the pane's rows and state, not from model roles, so a change of selection, marks
    // or unsaved files needs just a viewport update, not a model change.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& rows = m_pane->rows();
        if (index.row() < 0 || index.row() >= int(rows.size()))
            return;
        const ProjectExplorerVisibleRow& row = rows[size_t(index.row())];
        const QString key = ProjectExplorerTreePane::rowKey(row);
        ExplorerRowShell shell;
        shell.selected = m_pane->isRowSelected(index.row());
        shell.renaming = m_pane->m_renamingPath && *m_pane->m_renamingPath == key;
        shell.hovered = index.row() == m_pane->m_hoverRow;
        shell.indent = indentFor(row);
        shell.leadingWidth = leadingWidthFor(row);
        shell.label = row.node->name;
        shell.mark = m_pane->rowMark(index.row());
        const QRectF rect = option.rect;
        shell.paint(*painter, rect);
        paintLeading(*painter, shell.leadingRect(rect), row, shell.selected);
        if (row.isFile && m_pane->showsUnsaved(row.node->path) && !shell.renaming) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ThemeHelper::textSecondary.toQColor());
            const double edge = 7.0;
            painter->drawEllipse(QRectF(rect.right() - ExplorerRowShell::rightPadding - edge,
                                        rect.center().y() - edge / 2.0, edge, edge));
            painter->restore();
        }
    }

    void paintLeading(QPainter& painter, const QRectF& leading, const ProjectExplorerVisibleRow& row, bool selected) const
    {
        const double top = leading.top() + (leading.height() - fileIconEdge) / 2.0;
        if (row.isFile) {
            IdeIconPainting::paintFile(painter, QRectF(leading.left(), top, fileIconEdge, fileIconEdge), row.node->name,
                                       selected);
            return;
        }
        // Reads the published set, not m_expandedPaths, which already changes while the rows are
        // still those from before the toggle.
        const bool expanded = m_pane->m_publishedExpanded.contains(row.folderKey);
        const double chevronTop = leading.top() + (leading.height() - chevronEdge) / 2.0;
        paintChevron(painter, QRectF(leading.left(), chevronTop, chevronEdge, chevronEdge), expanded,
                     ThemeHelper::textSecondary.toQColor());
        const QString path = row.node->path.isEmpty() ? row.node->name : row.node->path;
        IdeIconPainting::paintFolder(painter, QPointF(leading.left() + chevronEdge + chevronGap, top), row.node->name,
                                     path, expanded);
    }

private:
    ProjectExplorerTreePane* m_pane;
};

namespace {

// The row under rename: the row's look with the inline field over the label.
// Its row points into the tree it was made from, which it keeps alive: the
// list deletes it only later when the pane's tree is replaced, and it may
// paint once more before that.
class ExplorerRenameRow final : public QWidget {
public:
    ExplorerRenameRow(ProjectExplorerRowDelegate* delegate, const ProjectExplorerVisibleRow& row, ProjectFileNodePtr tree,
                      OrvaneInlineRenameField* field, QWidget* parent)
        : QWidget(parent), m_delegate(delegate), m_row(row), m_tree(std::move(tree))
    {
        auto* layout = new QHBoxLayout(this);
        // The left margin is the row's indent, icons and label gap, so the field begins where the
        // painted label would.
        layout->setContentsMargins(int(indentFor(row) + leadingWidthFor(row) + ExplorerRowShell::labelGap), 0,
                                   int(ExplorerRowShell::rightPadding), 0);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ExplorerRowShell shell;
        shell.renaming = true;
        shell.indent = indentFor(m_row);
        shell.leadingWidth = leadingWidthFor(m_row);
        shell.paint(painter, rect());
        m_delegate->paintLeading(painter, shell.leadingRect(rect()), m_row, false);
    }

private:
    ProjectExplorerRowDelegate* m_delegate;
    ProjectExplorerVisibleRow m_row;
    ProjectFileNodePtr m_tree;
};

} // namespace

ProjectExplorerTreePane::ProjectExplorerTreePane(ProjectFileNodePtr tree,
                                                 std::shared_ptr<const ProjectExplorerTreeIndex> index,
                                                 std::shared_ptr<ProjectExplorerPaneSession> session,
                                                 QWidget* parent)
    : QWidget(parent), m_tree(std::move(tree)), m_index(std::move(index)), m_session(std::move(session))
{
    auto* list = new ExplorerListView(this);
    m_list = list;
    m_model = new ProjectExplorerRowModel(this);
    m_delegate = new ProjectExplorerRowDelegate(this);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(rowHeight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::ClickFocus); // the pane takes the keys, not the list
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Mouse events reach the list's viewport, not the list, so the filter that turns them into
    // taps sits there.
    m_list->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_expandedPaths = m_session->expandedPaths();
    const std::optional<QString> selected = m_session->selectedPath();
    // Done before the rows are built, so the folders above the selected file are open and its row
    // can exist.
    mergeExpandedAncestors(selected);
    m_fileSelection = std::make_unique<ExplorerFileSelectionController>(selected);
    m_fileSelection->setListener(
        [this](const std::optional<QString>& previous, const std::optional<QString>& next) { repaintFileRows(previous, next); });
    rebuildAllVisibleRows();
    QPointer<ProjectExplorerTreePane> guard(this);
    // Waits for a frame, because the list is not visible yet here and a jump needs it to be.
    FrameScheduler::instance().addPostFrameCallback([guard] {
        if (guard)
            guard->scheduleScrollToSelectedFile();
    });
}

ProjectExplorerTreePane::~ProjectExplorerTreePane()
{
    // Rows point into the tree: drop them before the tree goes.
    m_list->setModel(nullptr);
    // The model is a child object and is deleted after this class's members, m_tree among them, so
    // it must not keep rows until then.
    m_model->rows.clear();
}

const ProjectExplorerRows& ProjectExplorerTreePane::rows() const
{
    return m_model->rows;
}

// The key that taps, rename and shortcuts compare. A file gives its normalised path; a folder its
// folderKey, or the node's path if that is empty.
QString ProjectExplorerTreePane::rowKey(const ProjectExplorerVisibleRow& row)
{
    if (row.isFile)
        return ProjectDiskSyncHelper::normalizePath(row.node->path);
    return row.folderKey.isEmpty() ? row.node->path : row.folderKey;
}

std::optional<QString> ProjectExplorerTreePane::selectedPath() const
{
    return m_fileSelection->selectedPath();
}

// Folders never count as selected. The row is not range checked, so callers pass an index below
// rows().size().
bool ProjectExplorerTreePane::isRowSelected(int row) const
{
    const auto& r = rows()[size_t(row)];
    return r.isFile && m_fileSelection->isSelected(ProjectDiskSyncHelper::normalizePath(r.node->path));
}

IdeDiagnosticMark ProjectExplorerTreePane::rowMark(int row) const
{
    if (m_marks.isEmpty())
        return IdeDiagnosticMark::none;
    const auto& r = rows()[size_t(row)];
    const QString key = r.isFile ? ProjectDiskSyncHelper::normalizePath(r.node->path) : r.folderKey;
    return m_marks.value(key, IdeDiagnosticMark::none);
}

OrvaneInlineRenameField* ProjectExplorerTreePane::renameField() const
{
    return m_renameField.data();
}

// The same tree pointer only brings a new index; rows and expansion stay. For another tree the
// expanded set is kept and the selected file's folders are added, so open folders that still exist
// stay open.
void ProjectExplorerTreePane::setTree(ProjectFileNodePtr tree, std::shared_ptr<const ProjectExplorerTreeIndex> index)
{
    if (tree == m_tree) {
        m_index = std::move(index);
        return;
    }
    m_model->reset({}); // rows point into the old tree
    m_tree = std::move(tree);
    m_index = std::move(index);
    mergeExpandedAncestors(m_session->selectedPath());
    rebuildAllVisibleRows();
    scheduleScrollToSelectedFile();
}

// Takes a key as rowKey makes it. A double tap merely emits renameStarted; the field appears when
// the path is set here, and goes when it is reset.
void ProjectExplorerTreePane::setRenamingPath(const std::optional<QString>& path)
{
    if (path == m_renamingPath)
        return;
    m_renamingPath = path;
    syncRenameField();
    m_list->viewport()->update();
}

void ProjectExplorerTreePane::setMarks(QHash<QString, IdeDiagnosticMark> marks)
{
    m_marks = std::move(marks);
    m_list->viewport()->update();
}

void ProjectExplorerTreePane::setUnsavedPaths(const QStringList& paths)
{
    QSet<QString> unsaved;
    for (const QString& path : paths)
        unsaved.insert(ProjectDiskSyncHelper::normalizePath(path));
    // Compared as sets of normalised paths, so a new order or duplicates cause no repaint.
    if (unsaved == m_unsaved)
        return;
    m_unsaved = std::move(unsaved);
    m_list->viewport()->update();
}

bool ProjectExplorerTreePane::showsUnsaved(const QString& path) const
{
    return m_unsaved.contains(ProjectDiskSyncHelper::normalizePath(path));
}

void ProjectExplorerTreePane::sessionSelectedPathChanged(const std::optional<QString>& path)
{
    const std::optional<QString> before = m_fileSelection->selectedPath();
    m_fileSelection->setSelected(path);
    if (m_fileSelection->selectedPath() == before)
        return;
    // handleRowTap sets this flag before it opens a file: the tapped row is in view already, and a
    // jump would move the list under the pointer.
    if (m_skipNextAutoScroll) {
        m_skipNextAutoScroll = false;
        return;
    }
    // Tries to scroll at once; if the file has no row yet or the list is hidden, the scroll is
    // left for after the next frame.
    if (!scrollToSelectedFileIfNeeded())
        scheduleScrollToSelectedFile();
}

void ProjectExplorerTreePane::sessionExpandedPathsChanged(const QSet<QString>& expanded)
{
    // Equal sizes with every own key found means equal sets. A toggle made here is already in
    // m_expandedPaths when the session hears of it, so an identical set reported back ends here
    // without a rebuild.
    const bool equal = expanded.size() == m_expandedPaths.size()
                       && std::all_of(m_expandedPaths.begin(), m_expandedPaths.end(),
                                      [&](const QString& key) { return expanded.contains(key); });
    if (equal)
        return;
    m_expandedPaths = expanded;
    rebuildAllVisibleRows();
}

void ProjectExplorerTreePane::rebuildAllVisibleRows()
{
    m_model->reset(m_tree ? ProjectExplorerTreeFlatten::flatten(m_expandedPaths, *m_tree) : ProjectExplorerRows{});
    reindexFolderRows(0);
    publishViewState();
}

// A start above 0 rewrites positions from there on; the rows before it have not moved and keep
// theirs. Opening a folder at row 3 with four children moves the folder at row 4 to row 8.
void ProjectExplorerTreePane::reindexFolderRows(int from)
{
    if (from == 0)
        m_folderRowIndex.clear();
    const auto& all = rows();
    for (int i = from; i < int(all.size()); ++i) {
        if (!all[size_t(i)].isFile && !all[size_t(i)].folderKey.isEmpty())
            m_folderRowIndex.insert(all[size_t(i)].folderKey, i);
    }
}

// To be called once the rows and m_expandedPaths agree. The touched row repaints its chevron, the
// rename field is looked up again as rows may have moved, and a pending scroll gets another try,
// since its file may now have a row.
void ProjectExplorerTreePane::publishViewState(int changedFolderRow)
{
    m_publishedExpanded = m_expandedPaths;
    m_model->touch(changedFolderRow);
    syncRenameField();
    if (m_pendingScrollPath) {
        QPointer<ProjectExplorerTreePane> guard(this);
        FrameScheduler::instance().addPostFrameCallback([guard] {
            if (guard)
                guard->scrollToPendingFile();
        });
    }
}

// For lib/src/main.dart this adds lib and lib/src; the last part is the file itself and is left
// out. A path with one part adds nothing.
void ProjectExplorerTreePane::mergeExpandedAncestors(const std::optional<QString>& path)
{
    if (!path)
        return;
    const QStringList parts = ProjectDiskSyncHelper::normalizePath(*path).split(QLatin1Char('/'));
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix = i == 0 ? parts[i] : prefix + QLatin1Char('/') + parts[i];
        m_expandedPaths.insert(prefix);
    }
}

void ProjectExplorerTreePane::tapRow(int index)
{
    if (index < 0 || index >= int(rows().size()))
        return;
    const ProjectExplorerVisibleRow row = rows()[size_t(index)];
    const QString key = rowKey(row);
    if (m_renamingPath && *m_renamingPath == key)
        return; // the row under rename takes no taps
    const qint64 nowMicros = AppClock::instance().monotonicMs() * 1000;
    // Depth 0 is left out, so a double tap does not rename the top row, and no second rename
    // starts during a running one. The first tap of the pair has already acted: a folder was
    // toggled or a file opened.
    const bool isDouble = row.depth > 0 && !m_renamingPath
                          && IdeExplorerTapHelper::isDoubleTap(nowMicros, key, m_lastTapKey, m_lastTapMicros);
    m_lastTapMicros = nowMicros;
    m_lastTapKey = key;
    m_keyTargetKey = key;
    if (isDouble) {
        Q_EMIT renameStarted(ProjectExplorerTarget::forRow(row));
        return;
    }
    handleRowTap(index);
}

void ProjectExplorerTreePane::handleRowTap(int index)
{
    // Copied, because finishRename sends signals whose receivers may replace the rows; the code
    // below uses just the copy's own values.
    const ProjectExplorerVisibleRow row = rows()[size_t(index)];
    const QString key = rowKey(row);
    if (m_renamingPath) {
        if (*m_renamingPath != key)
            finishRename();
        else if (row.isFile)
            return;
    }
    if (row.isFile) {
        // Set before openFile, which may report the new selection back before it returns.
        m_skipNextAutoScroll = true;
        m_session->openFile(key);
        return;
    }
    toggleFolder(row.folderKey);
}

void ProjectExplorerTreePane::secondaryTapRow(int index, const QPoint& globalPosition)
{
    if (index < 0 || index >= int(rows().size()))
        return;
    // Target and key are taken before finishRename, which may change the rows and make the index
    // stale.
    const ProjectExplorerTarget target = ProjectExplorerTarget::forRow(rows()[size_t(index)]);
    m_keyTargetKey = rowKey(rows()[size_t(index)]);
    finishRename();
    Q_EMIT contextMenuRequested(target, globalPosition);
}

// The last row tapped comes first, then the selected file. A key whose row is gone, such as a file
// in a folder since closed, falls through to the next; with neither in the list there is no
// target.
std::optional<ProjectExplorerTarget> ProjectExplorerTreePane::keyTarget() const
{
    const std::optional<QString> selected = m_fileSelection->selectedPath();
    for (const std::optional<QString>& key : {m_keyTargetKey, selected ? std::optional<QString>(
                                                                    ProjectDiskSyncHelper::normalizePath(*selected))
                                                                         : std::nullopt}) {
        if (!key)
            continue;
        for (const ProjectExplorerVisibleRow& row : rows())
            if (rowKey(row) == *key)
                return ProjectExplorerTarget::forRow(row);
    }
    return std::nullopt;
}

void ProjectExplorerTreePane::keyPressEvent(QKeyEvent* event)
{
    // Only keys pressed while the tree itself has the focus: not one a
    // child left, such as the Enter that ends a rename (the field may be
    // gone by then, and the focus with it).
    if (window()->focusWidget() != this) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::optional<QString> choice = ProjectExplorerMenuHelper::shortcutChoice(*event);
    // No target during a rename, so the key goes on to the base class instead of acting on a row.
    const std::optional<ProjectExplorerTarget> target = choice && !m_renamingPath ? keyTarget() : std::nullopt;
    // The project's root offers none of these entries.
    if (!target || target->kind == ProjectExplorerTargetKind::root) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT shortcutActivated(*choice, *target);
}

// Commits a field that is still open, whose callbacks emit renameCommitted or renameCancelled.
// Without such a field a leftover rename is cancelled. The pane does not clear m_renamingPath
// here: that comes back through setRenamingPath.
void ProjectExplorerTreePane::finishRename()
{
    if (m_renameField && !m_renameField->isDone()) {
        m_renameField->commit();
        return;
    }
    if (m_renamingPath)
        Q_EMIT renameCancelled();
}

void ProjectExplorerTreePane::toggleFolder(const QString& key)
{
    if (m_expandedPaths.contains(key))
        collapseFolder(key);
    else
        expandFolder(key);
    // The rows change first and the session hears of it later, so what it does in answer does not
    // run in the middle of this tap. The key is copied, as the row it came from will be gone.
    runAfterCurrentWork(this, [this, key] {
        m_session->toggleFolder(key);
    });
}

// The index holds ready rows for a folder with nothing expanded below it; otherwise the subtree is
// walked. With key lib, an expanded lib/src matches lib/ and causes a walk, while library does
// not. For the root key any other expanded folder counts.
ProjectExplorerRows ProjectExplorerTreePane::rowsToInsert(int depth, const QString& key) const
{
    if (!m_index)
        return {};
    const bool isRoot = key == projectRootFolderKey;
    const QString below = key + QLatin1Char('/');
    const bool walk = std::any_of(m_expandedPaths.begin(), m_expandedPaths.end(), [&](const QString& other) {
        return other != key && (isRoot || other.startsWith(below));
    });
    if (walk) {
        const ProjectFileNode* node = m_index->nodesByFolder.value(key, nullptr);
        return node ? ProjectExplorerTreeFlatten::subtreeRowsForFolder(depth, m_expandedPaths, key, *node)
                    : ProjectExplorerRows{};
    }
    return m_index->rowsByFolder.value(key);
}

void ProjectExplorerTreePane::expandFolder(const QString& key)
{
    const auto found = m_folderRowIndex.constFind(key);
    if (found == m_folderRowIndex.constEnd())
        return;
    const int at = *found;
    // Goes in before the rows are made, since the walk reads this set.
    m_expandedPaths.insert(key);
    m_model->insertAt(at + 1, rowsToInsert(rows()[size_t(at)].depth, key));
    reindexFolderRows(at + 1);
    publishViewState(at);
}

void ProjectExplorerTreePane::collapseFolder(const QString& key)
{
    const auto found = m_folderRowIndex.constFind(key);
    if (found == m_folderRowIndex.constEnd())
        return;
    const int at = *found;
    if (key == projectRootFolderKey) {
        m_expandedPaths.clear();
    } else {
        m_expandedPaths.remove(key);
        const QString below = key + QLatin1Char('/');
        // Folders below are forgotten too, so opening this one again shows them closed. The slash
        // keeps library out when lib is closed.
        m_expandedPaths.removeIf([&](const QString& other) { return other.startsWith(below); });
    }
    const int depth = rows()[size_t(at)].depth;
    // The subtree is the run of deeper rows: depths 1, 2, 3, 2, 1 with the folder at row 0 stop at
    // end = 4, and rows 1 to 3 go.
    int end = at + 1;
    while (end < int(rows().size()) && rows()[size_t(end)].depth > depth)
        ++end;
    m_model->removeRange(at + 1, end - at - 1);
    reindexFolderRows(at + 1);
    publishViewState(at);
}

void ProjectExplorerTreePane::scheduleScrollToSelectedFile()
{
    m_pendingScrollPath = m_fileSelection->selectedPath();
    QPointer<ProjectExplorerTreePane> guard(this);
    FrameScheduler::instance().addPostFrameCallback([guard] {
        if (guard)
            guard->scrollToPendingFile();
    });
}

// Walks the rows and normalises the file paths it meets, so the argument must be normalised as
// well. Gives -1 when the file is not in the tree or sits in a closed folder.
int ProjectExplorerTreePane::fileRowIndex(const QString& normalisedPath) const
{
    const auto& all = rows();
    for (int i = 0; i < int(all.size()); ++i) {
        if (all[size_t(i)].isFile && ProjectDiskSyncHelper::normalizePath(all[size_t(i)].node->path) == normalisedPath)
            return i;
    }
    return -1;
}

bool ProjectExplorerTreePane::rowFullyVisibleOrJump(int row)
{
    if (!m_list->isVisible())
        return false;
    // Without it the bar's maximum may still count the old rows, and qBound would stop the jump
    // short.
    static_cast<ExplorerListView*>(m_list)->refreshGeometries();
    QScrollBar* bar = m_list->verticalScrollBar();
    const int top = row * rowHeight;
    const int offset = bar->value();
    const int viewport = m_list->viewport()->height();
    if (top >= offset && top + rowHeight <= offset + viewport)
        return true;
    bar->setValue(qBound(0, top, bar->maximum()));
    return true;
}

void ProjectExplorerTreePane::scrollToPendingFile()
{
    if (!m_pendingScrollPath)
        return;
    const int row = fileRowIndex(ProjectDiskSyncHelper::normalizePath(*m_pendingScrollPath));
    if (row < 0)
        return; // stays pending until a publish shows it
    m_pendingScrollPath.reset();
    rowFullyVisibleOrJump(row);
}

// True means nothing is left to do, which includes having no selection; false tells the caller to
// schedule a try for later.
bool ProjectExplorerTreePane::scrollToSelectedFileIfNeeded()
{
    const auto& selected = m_fileSelection->selectedPath();
    if (!selected)
        return true;
    const int row = fileRowIndex(*selected);
    if (row < 0)
        return false;
    return rowFullyVisibleOrJump(row);
}

void ProjectExplorerTreePane::repaintFileRows(const std::optional<QString>& previous, const std::optional<QString>& next)
{
    // Only rows in view are drawn; the rest read the selection when they paint.
    m_lastSelectionRepaints = 0;
    const int first = qMax(0, m_list->verticalScrollBar()->value() / rowHeight);
    // The + 1 takes in the extra row that shows when rows are cut off at the top and bottom edges.
    // With no rows last is -1 and the loop does not run.
    const int last = qMin(int(rows().size()) - 1, first + m_list->viewport()->height() / rowHeight + 1);
    for (int i = first; i <= last; ++i) {
        const auto& row = rows()[size_t(i)];
        if (!row.isFile)
            continue;
        const QString path = ProjectDiskSyncHelper::normalizePath(row.node->path);
        if ((previous && path == *previous) || (next && path == *next)) {
            m_list->viewport()->update(m_list->visualRect(m_model->index(i)));
            ++m_lastSelectionRepaints;
        }
    }
}

void ProjectExplorerTreePane::syncRenameField()
{
    int row = -1;
    if (m_renamingPath) {
        const auto& all = rows();
        for (int i = 0; i < int(all.size()); ++i) {
            if (rowKey(all[size_t(i)]) == *m_renamingPath) {
                row = i;
                break;
            }
        }
    }
    // The field stays as it is, with the text typed so far, when key and row still match. The
    // persistent index follows inserts and removals: a field at row 8 with three rows added above
    // is found at 11 both ways.
    if (row >= 0 && m_renameRow && m_renameRowKey == *m_renamingPath && m_renameIndex.isValid()
        && m_renameIndex.row() == row)
        return;
    if (m_renameRow) {
        // setIndexWidget with null makes the list delete its widget; after a model reset the index
        // is invalid and the row is released here instead.
        if (m_renameIndex.isValid() && m_list->indexWidget(m_renameIndex) == m_renameRow)
            m_list->setIndexWidget(m_renameIndex, nullptr);
        else
            m_renameRow->deleteLater();
        m_renameRow.clear();
        m_renameField.clear();
    }
    if (row < 0)
        return;
    const ProjectExplorerVisibleRow& visible = rows()[size_t(row)];
    // The callbacks hold the target by value and the pane weakly, since rows or pane may be gone
    // when the field reports.
    const ProjectExplorerTarget target = ProjectExplorerTarget::forRow(visible);
    QPointer<ProjectExplorerTreePane> guard(this);
    TextStyleSpec style;
    style.pixelSize = 12;
    style.weight = 500;
    style.color = ThemeHelper::text;
    auto* field = new OrvaneInlineRenameField(
        visible.node->name, style,
        [guard, target](const QString& text) {
            if (guard)
                Q_EMIT guard->renameCommitted(target, text);
        },
        [guard] {
            if (guard)
                Q_EMIT guard->renameCancelled();
        },
        true);
    auto* holder = new ExplorerRenameRow(m_delegate, visible, m_tree, field, nullptr);
    m_renameRow = holder;
    m_renameField = field;
    m_renameRowKey = *m_renamingPath;
    m_renameIndex = QPersistentModelIndex(m_model->index(row));
    m_list->setIndexWidget(m_renameIndex, holder);
}

bool ProjectExplorerTreePane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ControlModifier)) {
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (index.isValid())
                tapRow(index.row());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves the key focus to the pane on a press, as keyPressEvent acts only while the pane
        // has it.
        setFocus(Qt::MouseFocusReason);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (index.isValid()) {
                secondaryTapRow(index.row(), mouse->globalPosition().toPoint());
                return true;
            }
            // Outside every row: the menu of the project's root.
            if (!rows().empty()) {
                finishRename();
                Q_EMIT contextMenuRequested(ProjectExplorerTarget::forRow(rows().front()),
                                            mouse->globalPosition().toPoint());
            }
            return true;
        }
        // The left press is swallowed too; the tap happens on release.
        return mouse->button() == Qt::LeftButton;
    }
    // Qt sends this in place of the second press; tapRow detects the pair from the two releases.
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // An invalid index has row -1, so empty space clears the hover.
        const int row = m_list->indexAt(mouse->position().toPoint()).row();
        if (row != m_hoverRow) {
            const int old = m_hoverRow;
            m_hoverRow = row;
            m_model->touch(old);
            m_model->touch(row);
        }
        break;
    }
    case QEvent::Leave:
        if (m_hoverRow >= 0) {
            const int old = m_hoverRow;
            m_hoverRow = -1;
            m_model->touch(old);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
