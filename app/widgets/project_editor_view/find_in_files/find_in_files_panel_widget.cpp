/*
 * Turns typed text into a project search and shows the controller's results as one card per file.
 * A text change stores the query and restarts a timer; startSearch() then hands the field's text
 * to the controller, whose changed signal runs refresh(). That rebuilds the cards only when the
 * results differ, then applies the selection to rows and preview. The selection is an index into
 * the controller's flat result list and may be empty or out of date, so its readers check or clamp
 * it. Opening a match goes through the session and ends by hiding the panel.
 */
#include "widgets/project_editor_view/find_in_files/find_in_files_panel_widget.h"

#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_keymap.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "widgets/project_editor_view/find_in_files/find_match_preview_widget.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The clickable strip on top of a group card: icon, bold name, the parent
// folder in smaller grey text, the match count at the right.
class GroupHeader : public QWidget {
public:
    // Keeps its own copies of path and count, so it does not depend on the result list after
    // construction.
    GroupHeader(QString path, int count, std::function<void()> onOpen, QWidget* parent)
        : QWidget(parent), m_path(std::move(path)), m_count(count), m_onOpen(std::move(onOpen))
    {
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString name = m_path.section(QLatin1Char('/'), -1);
        IdeIconPainting::paintFile(painter, QRectF(8, (height() - 15) / 2.0, 15, 15), name, false);
        QFont countFont = font();
        countFont.setPixelSize(11);
        // The count is measured first because the room for the name depends on its width.
        const QString count = FindInFilesPanelWidget::matchCountLabel(m_count);
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        painter.setFont(countFont);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(QRectF(width() - countWidth - 10, 0, countWidth, height()), Qt::AlignVCenter, count);

        QFont nameFont = font();
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::Bold);
        // The name starts at 30 px, after the icon, and stops short of the count. In a 680 px
        // header with a 50 px count it gets 576 px and ends at 606, while the count starts at 620.
        const double available = width() - 30 - countWidth - 24;
        const QString shownName = QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, available);
        painter.setFont(nameFont);
        painter.setPen(ThemeHelper::text.toQColor());
        // The two spaces are measured but not drawn; they make the gap before the folder.
        const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(shownName + QStringLiteral("  "));
        painter.drawText(QRectF(30, 0, available, height()), Qt::AlignVCenter, shownName);
        const QString parent = FindInFilesPanelWidget::parentLabel(m_path);
        // A long name can use up the whole width, in which case the folder is left out.
        if (!parent.isEmpty() && available - nameWidth > 0) {
            QFont parentFont = font();
            parentFont.setPixelSize(11);
            painter.setFont(parentFont);
            painter.setPen(ThemeHelper::textMuted.toQColor());
            painter.drawText(QRectF(30 + nameWidth, 0, available - nameWidth, height()), Qt::AlignVCenter,
                             QFontMetricsF(parentFont).elidedText(parent, Qt::ElideRight, available - nameWidth));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the strip cancels the click. Nothing follows the callback, since it
        // may hide the panel this header belongs to.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen();
    }

private:
    QString m_path;
    int m_count;
    std::function<void()> m_onOpen;
};

// A rounded card: the header over the group's rows.
class GroupCard : public QWidget {
public:
    explicit GroupCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), ThemeHelper::radius, ThemeHelper::radius);
        painter.fillPath(path, ThemeHelper::panel.toQColor());
    }
};

} // namespace

// Groups appear in the order of their first match, and a file's matches need not be adjacent.
// Paths a, b, a give group a with indices 0 and 2, then group b with index 1.
QList<FindInFilesPanelWidget::Group> FindInFilesPanelWidget::groupResults(const QList<FindInFilesMatchModel>& results)
{
    QList<Group> groups;
    QHash<QString, qsizetype> byPath;
    for (int index = 0; index < results.size(); ++index) {
        const FindInFilesMatchModel& match = results.at(index);
        auto found = byPath.constFind(match.path);
        if (found == byPath.constEnd()) {
            // The size before the append is the index the new group will get. The hash holds
            // indices rather than pointers because appending may move the groups in memory.
            found = byPath.insert(match.path, groups.size());
            groups.append(Group{match.path, {}});
        }
        groups[*found].matches.append({index, match});
    }
    return groups;
}

// "lib/src/main.cpp" gives "lib/src". Empty segments are dropped, so "/main.cpp" counts as a
// single segment and gives "".
QString FindInFilesPanelWidget::parentLabel(const QString& path)
{
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return {};
    segments.removeLast();
    return segments.join(QLatin1Char('/'));
}

QString FindInFilesPanelWidget::matchCountLabel(int count)
{
    return QStringLiteral("%1 match%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("es"));
}

// Builds the widgets once, top to bottom; later changes only alter texts, visibility and the cards
// in m_listColumn. The stored query is not put in the field here but in afterFirstFrame().
FindInFilesPanelWidget::FindInFilesPanelWidget(ControllerFindInFiles& controller, ControllerIdeSession& session,
                                               const ControllerIdeSettings& settings, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_session(session), m_settings(settings),
      m_timer(AppClock::instance().createTimer())
{
    setObjectName(QStringLiteral("FindInFilesPanel"));
    setFixedWidth(panelWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(themedLabel(QStringLiteral("Find in Files"), {15, QFont::DemiBold, ThemeHelper::text}, this));
    m_status = themedLabel(QString(), {12, QFont::Normal, ThemeHelper::textMuted}, this);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    DialogCloseButton::Options close;
    close.tooltip = QStringLiteral("Close (Esc)");
    header->addWidget(new DialogCloseButton([this] { m_controller.hide(); }, close, this), 0, Qt::AlignTop);
    column->addLayout(header);

    OrvaneSearchTextField::Options options;
    options.hintText = QStringLiteral("Search in project");
    options.onPanel = true;
    options.onChanged = [this](const QString& text) { onTextChanged(text); };
    options.onSubmitted = [this](const QString&) { openSelected(); };
    m_field = new OrvaneSearchTextField(std::move(options), this);
    // The line edit has the focus while typing, so its keys are filtered for the arrows and Escape
    // before it handles them.
    m_field->field()->lineEdit()->installEventFilter(this);
    column->addWidget(m_field);
    column->addWidget(hairlineDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(m_scroll);
    m_list->setAutoFillBackground(false);
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(5);
    m_scroll->setWidget(m_list);
    // Repeated because QScrollArea::setWidget() turns the background fill on, which would cover
    // the panel's own colour.
    m_list->setAutoFillBackground(false);
    m_empty = themedLabel(QString(), {13, QFont::Normal, ThemeHelper::textMuted}, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    // The empty text and the scroll area share this place with equal stretch; refresh() shows one
    // of them at a time.
    column->addWidget(m_empty, 1);
    column->addWidget(m_scroll, 1);

    // The divider and the preview share a box so that they appear and vanish together.
    m_previewBox = new QWidget(this);
    auto* previewColumn = new QVBoxLayout(m_previewBox);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(10);
    previewColumn->addWidget(hairlineDivider(m_previewBox));
    m_preview = new FindMatchPreviewWidget(m_settings, [this] { openSelected(); }, m_previewBox);
    previewColumn->addWidget(m_preview);
    column->addWidget(m_previewBox);

    auto* footer = new QHBoxLayout();
    footer->addWidget(themedLabel(QStringLiteral("In-file search: ")
                                      + IdeKeymap::shortcutLabelFor(IdeKeyBindingId::findInFile),
                                  {11, QFont::Normal, ThemeHelper::textMuted}, this));
    footer->addStretch(1);
    footer->addWidget(
        themedLabel(QStringLiteral("Click to open in editor"), {11, QFont::Normal, ThemeHelper::textMuted}, this));
    column->addLayout(footer);

    connect(&m_controller, &ControllerFindInFiles::changed, this, &FindInFilesPanelWidget::refresh);
    // Must come after all widgets exist, as it reaches the field, the list and the preview. It
    // also shows results the controller still holds from an earlier panel.
    refresh();
    FrameScheduler::instance().addPostFrameCallback(this, [this] { afterFirstFrame(); });
}

// Defined here because destroying the unique_ptr needs the complete AppTimer type, which the
// header only declares.
FindInFilesPanelWidget::~FindInFilesPanelWidget()
{
    m_timer->stop();
}

void FindInFilesPanelWidget::afterFirstFrame()
{
    // The panel may have been hidden again before the first frame came.
    if (!m_controller.visible())
        return;
    // The flag makes onTextChanged() ignore this change, so restoring the query neither stores it
    // again nor starts the delay.
    m_settingText = true;
    m_field->setText(m_controller.query());
    m_settingText = false;
    QLineEdit* edit = m_field->field()->lineEdit();
    edit->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first typed character replaces the old query.
    edit->setSelection(0, int(edit->text().size()));
    startSearch();
}

void FindInFilesPanelWidget::onTextChanged(const QString& text)
{
    if (m_settingText)
        return;
    // Stored before the delay, so the text is kept even if the panel closes before the search
    // starts.
    m_controller.setQuery(text);
    m_timer->stop();
    QPointer<FindInFilesPanelWidget> self = this;
    // Every change restarts the delay: keystrokes at 0, 100 and 200 ms lead to a single search at
    // 450 ms.
    m_timer->start(debounce, false, [self] {
        if (self)
            self->startSearch();
    });
}

void FindInFilesPanelWidget::startSearch()
{
    // Drops a pending delayed search, which would otherwise repeat this one.
    m_timer->stop();
    const std::optional<QString>& root = m_session.lastExportPath();
    QPointer<FindInFilesPanelWidget> self = this;
    // The values are passed as parameters, not captured: a coroutine keeps its parameters in its
    // frame, whereas the lambda object is gone once this statement ends.
    GuardedScope::start([](QPointer<FindInFilesPanelWidget> self, QString root, QString text) -> QCoro::Task<void> {
        auto searching = self->m_controller.search(root, text);
        co_await searching;
        // The panel can be destroyed or hidden during the wait, so self is tested before any
        // member is touched. The old selection is dropped because its index belonged to the
        // earlier results.
        if (self && self->m_controller.visible()) {
            self->m_selected.reset();
            self->refreshSelection();
        }
    }(self, root.value_or(QString()), m_field->text()));
}

// A running search takes precedence over a failure, and a failure over the count.
QString FindInFilesPanelWidget::statusText() const
{
    if (m_controller.searching())
        return QStringLiteral("Searching\u2026");
    if (const std::optional<QString>& failure = m_controller.failureText())
        return *failure;
    return matchCountLabel(m_controller.resultCount()) + QStringLiteral(" in project");
}

QString FindInFilesPanelWidget::emptyText() const
{
    // Text of spaces alone counts as empty here, although the query is stored untrimmed.
    return m_field->text().trimmed().isEmpty() ? QStringLiteral("Type to search the project")
                                               : QStringLiteral("No matches");
}

void FindInFilesPanelWidget::refresh()
{
    m_status->setText(statusText());
    QPalette palette = m_status->palette();
    // Follows the same precedence as statusText(), so the failure colour never lands on the
    // searching text.
    const bool failed = !m_controller.searching() && m_controller.failureText();
    palette.setColor(QPalette::WindowText, (failed ? ThemeHelper::primary : ThemeHelper::textMuted).toQColor());
    m_status->setPalette(palette);
    // Unchanged results keep their row widgets, so a mere status change does not recreate the
    // list. The rebuild has to precede refreshSelection(), which marks the new rows.
    if (m_controller.results() != m_shownResults)
        rebuildResults();
    const bool empty = m_controller.results().isEmpty();
    m_empty->setText(emptyText());
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    refreshSelection();
}

void FindInFilesPanelWidget::rebuildResults()
{
    m_shownResults = m_controller.results();
    // Emptied before the widgets go, so no pointer to a dying row stays in the list.
    m_rows.clear();
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        // The trailing stretch is an item without a widget. Rows are deleted later, not at once,
        // since one of their callbacks may still be running; the layout item itself belongs to the
        // caller of takeAt().
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const Group& group : groupResults(m_shownResults)) {
        auto* card = new GroupCard(m_list);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(4, 2, 4, 4);
        cardColumn->setSpacing(2);
        // Safe to read without a check: groupResults() adds a match to every group it creates. The
        // number is the match's index in the whole result list, not within the group.
        const int first = group.matches.first().first;
        cardColumn->addWidget(new GroupHeader(group.path, int(group.matches.size()),
                                              [this, first] {
                                                  // The index is looked up at the time of the click,
                                                  // hence the bounds check.
                                                  if (first < m_shownResults.size())
                                                      openMatch(m_shownResults.at(first));
                                              },
                                              card));
        for (const auto& [index, match] : group.matches) {
            // The callbacks capture match and index by value, because they run long after the
            // loop's group is gone.
            auto* row = new FindMatchRowWidget(
                match, [this, match] { openMatch(match); },
                [this, index] {
                    // Skips the repeated preview update and scrolling when the row is already
                    // selected.
                    if (m_selected != index)
                        select(index);
                },
                card);
            cardColumn->addWidget(row);
            m_rows.append(row);
        }
        m_listColumn->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of being stretched.
    m_listColumn->addStretch(1);
}

void FindInFilesPanelWidget::refreshSelection()
{
    const QColor selection = QColor::fromRgba(m_settings.codeEditorPalette().selectionColor);
    for (int index = 0; index < m_rows.size(); ++index)
        m_rows.at(index)->setSelected(m_selected == index, selection);
    // A selection left over from a longer list hides the preview instead of reading past the end.
    const bool showsPreview = m_selected && *m_selected >= 0 && *m_selected < m_controller.resultCount();
    m_previewBox->setVisible(showsPreview);
    if (showsPreview) {
        const std::optional<QString>& root = m_session.lastExportPath();
        m_preview->setMatch(m_controller.results().at(*m_selected), root.value_or(QString()));
        // Scrolls just far enough to show the row with 8 px to spare above or below.
        if (*m_selected < m_rows.size())
            m_scroll->ensureWidgetVisible(m_rows.at(*m_selected), 0, 8);
    }
}

// Does not check the range; refreshSelection() and openSelected() cope with an index beyond the
// results.
void FindInFilesPanelWidget::select(int index)
{
    m_selected = index;
    refreshSelection();
}

void FindInFilesPanelWidget::openSelected()
{
    const int count = m_controller.resultCount();
    if (count == 0)
        return;
    // No selection means the first result, and a stale one is clamped: index 9 with 5 results
    // opens the one at 4.
    openMatch(m_controller.results().at(std::clamp(m_selected.value_or(0), 0, count - 1)));
}

void FindInFilesPanelWidget::openMatch(const FindInFilesMatchModel& match)
{
    ControllerIdeSession& session = m_session;
    // Resolved once, so that the explorer and the editor are given the same path.
    const QString path = session.resolveEditorRelativePath(match.path);
    session.revealPathInExplorer(path);
    session.openFileAtLine(path, match.line, match.editorColumn());
    // Comes last because match may refer into the controller's own result list, as it does from
    // openSelected(), and hiding leads to the panel's destruction.
    m_controller.hide();
}

// Shared by keyPressEvent() and the line edit's filter. Escape is taken even without results; the
// other keys need at least one and otherwise go on to their usual receiver.
bool FindInFilesPanelWidget::handleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (event->key() == Qt::Key_Escape) {
        m_controller.hide();
        return true;
    }
    const int count = m_controller.resultCount();
    if (count == 0)
        return false;
    switch (event->key()) {
    case Qt::Key_Down:
        // Starting from -1, the first Down selects index 0. At the last result the clamp holds the
        // selection there rather than wrapping round.
        select(std::clamp(m_selected.value_or(-1) + 1, 0, count - 1));
        return true;
    case Qt::Key_Up:
        // Starting from count, the first Up selects the last result: with 12 results, index 11.
        // Further presses stop at 0.
        select(std::clamp(m_selected.value_or(count) - 1, 0, count - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Reached through keyPressEvent() only, since the filter holds Enter back.
        openSelected();
        return true;
    default:
        return false;
    }
}

void FindInFilesPanelWidget::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool FindInFilesPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter goes to the field, whose submit opens the selection.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && handleKey(key))
            return true;
    }
    // Keys that handleKey() leaves alone, such as letters and Left or Right, pass on to the line
    // edit.
    return QWidget::eventFilter(watched, event);
}

void FindInFilesPanelWidget::paintEvent(QPaintEvent*)
{
    const ShapeSpec shape = ThemeHelper::orvaneDialogShape();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The stroke is centred on the path, so the half-pixel inset keeps a 1 px border sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shape.radius, shape.radius);
    painter.fillPath(path, ThemeHelper::panel.toQColor());
    // Needed because Qt draws a pen of width 0 as a one-pixel line, not as no line.
    if (shape.side.width > 0) {
        painter.setPen(QPen(shape.side.color.toQColor(), shape.side.width));
        painter.drawPath(path);
    }
}
