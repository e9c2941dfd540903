/*
 * Shows the popup list of suggestions and keeps its state between the bar's setMenu() calls, which
 * open, update or close it. rebuild() is the centre: it gets the items from the catalog, groups
 * them into sections and sizes the panel, and the inner list paints from that layout and turns
 * clicks into picks, pins or expansions. For "@", a debounced coroutine fetches pinned and
 * matching projects, then another finds their folders and lists their paths. A generation counter,
 * moved on by each refresh and by closing, makes late answers drop out. List and selection changes
 * are reported after the frame, a picked item at once.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "kernels/js/js_text.h"
#include "services/ai/composer/ai_composer_slash_catalog.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int iconSide = 16;
constexpr int controlSide = 22;
constexpr int sidePadding = 8;

// One set for the whole process, shared by all menus and kept when a menu closes, so that a
// download is not started again on the next opening.
QSet<QString>& prefetched()
{
    static QSet<QString> ids;
    return ids;
}

// Compares ids and their order only: a new label or subtitle under the same id does not count as a
// change, while [a, b] against [b, a] does.
bool sameIds(const QList<AiComposerSlashItem>& a, const QList<AiComposerSlashItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id)
            return false;
    return true;
}

} // namespace

// The rows, painted; only the part in view is drawn.
class AiComposerSlashMenuList final : public QWidget {
public:
    // Starts without a parent because QScrollArea::setWidget() takes ownership in the menu's
    // constructor.
    explicit AiComposerSlashMenuList(AiComposerSlashMenuWidget& menu) : QWidget(nullptr), m_menu(menu)
    {
        // Without tracking, Qt sends move events only while a button is held, and the hover
        // highlight would not follow the pointer.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    // The tops add up from row to row, so the last row gives the whole height. One section with
    // two items ends at topPadding + headerHeight + 2 * rowHeight, plus topPadding below.
    int contentHeight() const
    {
        if (m_menu.m_rows.isEmpty())
            return AiComposerSlashMenuWidget::minListHeight;
        const auto& last = m_menu.m_rows.last();
        return last.top + (last.index < 0 ? AiComposerSlashMenuWidget::headerHeight : AiComposerSlashMenuWidget::rowHeight) +
               AiComposerSlashMenuWidget::topPadding;
    }

    QRect rowRect(int index) const
    {
        // This lookup also guards the access to m_items below: only indexes laid out by rebuild()
        // have a top, and any other gives an empty rectangle.
        const auto top = m_menu.m_rowTops.constFind(index);
        if (top == m_menu.m_rowTops.cend())
            return {};
        const int indent = m_menu.isNested(m_menu.m_items[index]) ? AiComposerSlashMenuWidget::nestedIndent : 0;
        // The indent moves the left edge and keeps the right one. At width 300, a plain row spans
        // x 4 to 296, and one indented by 20 spans 24 to 296.
        return QRect(4 + indent, *top, width() - 8 - indent, AiComposerSlashMenuWidget::rowHeight);
    }

    // An empty rectangle means the row has no pin. It contains no point, so hit tests can use the
    // result without asking hasPin() first.
    QRect pinRect(int index) const
    {
        const QRect row = rowRect(index);
        if (row.isEmpty() || !m_menu.hasPin(m_menu.m_items[index]))
            return {};
        return QRect(row.right() - sidePadding - controlSide, row.center().y() - controlSide / 2, controlSide,
                     controlSide);
    }

    QRect chevronRect(int index) const
    {
        const QRect row = rowRect(index);
        if (row.isEmpty() || !m_menu.isExpandable(m_menu.m_items[index]))
            return {};
        return QRect(row.left() + sidePadding - 4, row.center().y() - controlSide / 2, controlSide, controlSide);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect visible = event->rect();
        if (m_menu.m_items.isEmpty()) {
            painter.setFont(aiComposerFont(CustomTextSize::size12()));
            painter.setPen(ThemeHelper::textMuted.toQColor());
            painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, m_menu.emptyText());
            return;
        }
        const int selected = m_menu.selectedIndex();
        for (const auto& row : m_menu.m_rows) {
            const int height =
                row.index < 0 ? AiComposerSlashMenuWidget::headerHeight : AiComposerSlashMenuWidget::rowHeight;
            // Headers and rows differ in height, so the bottom edge is worked out per entry. An
            // entry that is partly in view is still painted whole.
            if (row.top > visible.bottom() || row.top + height < visible.top())
                continue;
            if (row.index < 0)
                paintHeader(painter, row.top, row.category);
            else
                paintRow(painter, row.index, row.index == selected);
        }
    }

    void paintHeader(QPainter& painter, int top, AiComposerSlashCategory category)
    {
        QFont font = aiComposerFont(CustomTextSize::size10(), 700);
        painter.setFont(font);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        QString title = AiComposerSlashMenuWidget::sectionTitle(category);
        // The projects are listed before their paths have arrived; the ellipsis tells that more
        // rows may follow.
        if (category == AiComposerSlashCategory::otherProjects && m_menu.m_loadingPaths)
            title += QStringLiteral("\u2026");
        painter.drawText(QRect(12, top, width() - 24, AiComposerSlashMenuWidget::headerHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, title);
    }

    void paintRow(QPainter& painter, int index, bool selected)
    {
        const AiComposerSlashItem& item = m_menu.m_items[index];
        const QRect row = rowRect(index);
        // The resting hover point (-1, -1) lies in no row, as rows start at x 4.
        const bool hovered = row.contains(m_hover);
        if (selected || hovered) {
            painter.setPen(Qt::NoPen);
            // Selection wins over hover when a row is both.
            painter.setBrush((selected ? ThemeHelper::primary.at(0.14) : ThemeHelper::globalHover).toQColor());
            painter.drawRoundedRect(row, 8, 8);
        }
        int left = row.left() + sidePadding;
        const QColor muted = ThemeHelper::textMuted.toQColor();
        if (m_menu.isExpandable(item)) {
            MaterialIcons::paint(&painter, QRectF(chevronRect(index)),
                                 m_menu.isExpanded(item) ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                 16, muted);
            left = chevronRect(index).right() + 4;
        }
        MaterialIcons::paint(&painter, QRectF(left, row.center().y() - iconSide / 2.0, iconSide, iconSide),
                             item.icon.isEmpty() ? QStringLiteral("sell") : item.icon, iconSide,
                             ThemeHelper::textSecondary.toQColor());
        left += iconSide + 10;
        // The text width is what remains between icon and pin, so a long label is cut with an
        // ellipsis and does not run under the pin.
        int right = row.right() - sidePadding;
        if (m_menu.hasPin(item)) {
            // hasPin() has made sure that projectId holds a value, so it may be dereferenced here.
            const bool pinned = m_menu.m_pinned.contains(*item.projectId);
            MaterialIcons::paint(&painter, QRectF(pinRect(index)), QStringLiteral("push_pin"), 15,
                                 (pinned ? ThemeHelper::primary : ThemeHelper::textMuted.at(0.6)).toQColor());
            right = pinRect(index).left() - 6;
        }
        const QFont labelFont = aiComposerFont(CustomTextSize::size12(), selected ? 600 : 500);
        const QFont subtitleFont = aiComposerFont(CustomTextSize::size11());
        const int width = qMax(0, right - left);
        const bool hasSubtitle = item.subtitle && !item.subtitle->isEmpty();
        // With a subtitle, the label takes the pixels from 5 to 23 of the row and the subtitle
        // those from 22 to 38; without one, the label is centred in the full row height.
        const int labelTop = hasSubtitle ? row.top() + 5 : row.top();
        const int labelHeight = hasSubtitle ? 18 : row.height();
        painter.setFont(labelFont);
        painter.setPen(ThemeHelper::text.toQColor());
        painter.drawText(QRect(left, labelTop, width, labelHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(labelFont).elidedText(item.label, Qt::ElideRight, width));
        if (hasSubtitle) {
            painter.setFont(subtitleFont);
            painter.setPen(muted);
            painter.drawText(QRect(left, row.top() + 22, width, 16), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetricsF(subtitleFont).elidedText(*item.subtitle, Qt::ElideRight, width));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_hover = event->position().toPoint();
        update();
    }

    void leaveEvent(QEvent*) override
    {
        m_hover = QPoint(-1, -1);
        update();
    }

    // Accepting the press keeps it from travelling on to the parent widgets; the action waits for
    // the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            // The pins are painted, not widgets of their own, so the tip has to be found by
            // testing the position against each pin.
            for (int i = 0; i < m_menu.m_items.size(); ++i) {
                if (pinRect(i).contains(help->pos())) {
                    const bool pinned = m_menu.m_pinned.contains(*m_menu.m_items[i].projectId);
                    QToolTip::showText(help->globalPos(),
                                       pinned ? QStringLiteral("Unpin project") : QStringLiteral("Pin project"), this);
                    return true;
                }
            }
            // Away from the pins, a tip left over from an earlier position is taken down.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            releaseAt(event->position().toPoint());
    }

public:
    void releaseAt(const QPoint& at)
    {
        // Pin and chevron lie inside the row, so they are tested before the row itself counts as
        // picked. A point on a header or in a gap matches no row and does nothing.
        for (int i = 0; i < m_menu.m_items.size(); ++i) {
            if (!rowRect(i).contains(at))
                continue;
            // The toggles take the project id by reference and call rebuild(), which replaces
            // m_items; the copy keeps that id alive.
            const AiComposerSlashItem item = m_menu.m_items[i]; // the bar may rebuild the menu
            if (pinRect(i).contains(at))
                m_menu.togglePinned(*item.projectId);
            else if (chevronRect(i).contains(at))
                m_menu.toggleExpanded(*item.projectId);
            else
                Q_EMIT m_menu.itemChosen(item);
            // The loop must end here, because the action may have replaced the list it runs over.
            return;
        }
    }

private:
    AiComposerSlashMenuWidget& m_menu;
    QPoint m_hover{-1, -1};
};

// The source is kept as a plain pointer, so it must outlive the menu. It may be null: the menu
// then shows the bar's quick items as they are and offers no pins.
AiComposerSlashMenuWidget::AiComposerSlashMenuWidget(AiComposerSlashMenuSource* source, QWidget* parent)
    : QWidget(parent), m_source(source), m_searchDebounce(new QTimer(this)), m_scroll(new QScrollArea(this)),
      m_list(new AiComposerSlashMenuList(*this)), m_scrollAnimation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side leaves room for the hairline that paintEvent() draws; rebuild() takes
    // off the same two pixels from the height.
    layout->setContentsMargins(1, 1, 1, 1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which turns the list's background fill on. With the fill
    // off, the rounded panel shows through.
    m_list->setAutoFillBackground(false);
    m_list->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_scroll);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(searchDebounceMs);
    // The generation is read when the timer fires, so the fetch carries the number set by the
    // latest refresh.
    connect(m_searchDebounce, &QTimer::timeout, this, [this] { GuardedScope::start(fetchMentionProjects(m_generation.current())); });
    m_scrollAnimation->setDuration(scrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // Changes are ignored while the menu is closed, since opening rebuilds it from fresh inputs
    // anyway.
    if (m_source)
        m_source->watch(this, [this] {
            if (m_trigger)
                rebuild();
        });
    // Gives the still empty menu its minimum height before the first setMenu().
    rebuild();
}

AiComposerSlashMenuWidget::~AiComposerSlashMenuWidget() = default;

void AiComposerSlashMenuWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the release picks the row
}

// mapFrom() goes through the scroll area, so the point reaches the list with the scroll offset
// counted in.
void AiComposerSlashMenuWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Presses on the menu's own frame (and those sent to the menu itself) reach the rows too.
    if (event->button() == Qt::LeftButton)
        m_list->releaseAt(m_list->mapFrom(this, event->position().toPoint()));
}

const QSet<QString>& AiComposerSlashMenuWidget::prefetchedProjectIds()
{
    return prefetched();
}

// Empties the set for the whole process, so each project may be downloaded once more.
void AiComposerSlashMenuWidget::resetPrefetchedProjectIdsForTest()
{
    prefetched().clear();
}

QString AiComposerSlashMenuWidget::sectionTitle(AiComposerSlashCategory category)
{
    switch (category) {
    case AiComposerSlashCategory::recent:
        return QStringLiteral("Recent");
    case AiComposerSlashCategory::pinnedProjects:
        return QStringLiteral("Pinned projects");
    case AiComposerSlashCategory::project:
        return QStringLiteral("Project");
    case AiComposerSlashCategory::pages:
        return QStringLiteral("Pages");
    case AiComposerSlashCategory::files:
        return QStringLiteral("Files");
    case AiComposerSlashCategory::folders:
        return QStringLiteral("Folders");
    case AiComposerSlashCategory::otherProjects:
        return QStringLiteral("Other projects");
    case AiComposerSlashCategory::commands:
        return QStringLiteral("Commands");
    }
    // Reached only by a value outside the enumerators above. With no default label, compilers can
    // warn when a category is added without a title.
    return {};
}

// Three items in two sections ask for 3 * rowHeight + 2 * headerHeight + 12, which is then held
// between the minimum and maximum list height.
int AiComposerSlashMenuWidget::listHeightFor(int itemCount, int sectionCount)
{
    return qBound(minListHeight, itemCount * rowHeight + sectionCount * headerHeight + 12, maxListHeight);
}

int AiComposerSlashMenuWidget::listHeight() const
{
    return listHeightFor(int(m_items.size()), int(m_sections.size()));
}

bool AiComposerSlashMenuWidget::isScrollBarShown() const
{
    // rebuild() sets the policy to either on or off, so the policy alone tells whether the bar
    // shows.
    return m_scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// Clamps on reading and leaves m_selectedIndex as the bar set it. With five items, 7 reads as 4
// and -1 as 0; an empty list reads as 0.
int AiComposerSlashMenuWidget::selectedIndex() const
{
    return m_items.isEmpty() ? 0 : qBound(0, m_selectedIndex, int(m_items.size()) - 1);
}

QStringList AiComposerSlashMenuWidget::sectionTitles() const
{
    return m_sections;
}

QString AiComposerSlashMenuWidget::emptyText() const
{
    // While either loading stage runs, an empty list means that answers are pending, not that
    // nothing matches.
    return m_loadingProjects || m_loadingPaths ? QStringLiteral("Loading projects\u2026") : QStringLiteral("No matches");
}

// The list moves inside the scroll area, so the result depends on the scroll position and may lie
// outside the visible part.
QRect AiComposerSlashMenuWidget::rowRect(int index) const
{
    const QRect row = m_list->rowRect(index);
    return row.isEmpty() ? row : QRect(m_list->mapTo(this, row.topLeft()), row.size());
}

QRect AiComposerSlashMenuWidget::pinRect(int index) const
{
    const QRect pin = m_list->pinRect(index);
    return pin.isEmpty() ? pin : QRect(m_list->mapTo(this, pin.topLeft()), pin.size());
}

QRect AiComposerSlashMenuWidget::chevronRect(int index) const
{
    const QRect chevron = m_list->chevronRect(index);
    return chevron.isEmpty() ? chevron : QRect(m_list->mapTo(this, chevron.topLeft()), chevron.size());
}

// Empty both without a source and without an open project. An id compared with an empty optional
// is unequal, so no project is then filtered out as the open one.
std::optional<QString> AiComposerSlashMenuWidget::openProjectId() const
{
    return m_source ? m_source->projectInputs().currentProjectId : std::nullopt;
}

void AiComposerSlashMenuWidget::paintEvent(QPaintEvent*)
{
    // The popup panel: the kit's panel fill under a hairline, rounded.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1.0));
    painter.setBrush(ThemeHelper::panel.toQColor());
    // The half pixel inset centres the one pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeHelper::radius, ThemeHelper::radius);
}

// --- State -------------------------------------------------------------------------

void AiComposerSlashMenuWidget::setMenu(const std::optional<AiComposerSlashTrigger>& trigger,
                                        const QList<AiComposerSlashItem>& quickItems, int selectedIndex)
{
    // These flags compare with the previous trigger and selection, so they must be worked out
    // before the members are replaced. A switch from "/" to "@" with the same query counts as a
    // changed query.
    const bool opening = trigger && !m_trigger;
    const bool queryChanged = trigger && m_trigger &&
                              (trigger->query != m_trigger->query || trigger->trigger != m_trigger->trigger);
    const bool selectionChanged = selectedIndex != m_selectedIndex;
    // A call without a trigger closes the menu, and its items and index are ignored.
    if (!trigger) {
        if (m_trigger)
            close();
        return;
    }
    m_trigger = trigger;
    m_quickItems = quickItems;
    m_selectedIndex = selectedIndex;
    if (opening)
        open();
    else if (queryChanged) {
        // Projects already known are expanded at once for the new text; the debounced fetch does
        // the same again for those it finds.
        syncExpandedFromQuery();
        refreshMentionProjects();
    }
    // Needed even when trigger and query are the same, because the quick items or the selection
    // may be new.
    rebuild();
    if (selectionChanged || opening)
        scheduleScrollToSelected();
}

// Pins are read first: they set which projects start expanded, and the fetch started at the end
// asks for them by id.
void AiComposerSlashMenuWidget::open()
{
    m_pinned = m_source ? m_source->pinnedProjectIds() : QStringList();
    m_expanded = QSet<QString>(m_pinned.cbegin(), m_pinned.cend());
    // Forgetting the last report makes the first list after opening go out even if its ids match
    // those from before.
    m_lastReported.clear();
    m_reportedOnce = false;
    m_scroll->verticalScrollBar()->setValue(0);
    syncExpandedFromQuery();
    refreshMentionProjects();
}

void AiComposerSlashMenuWidget::close()
{
    m_generation.invalidate(); // answers still on their way change nothing
    m_searchDebounce->stop();
    // A pending itemsChanged report tests the trigger when it runs, so it is dropped while the
    // menu is closed.
    m_trigger.reset();
    m_mentionProjects.clear();
    m_otherPaths.clear();
    m_expanded.clear();
    m_loadingProjects = m_loadingPaths = false;
    m_items.clear();
    m_rows.clear();
    m_rowTops.clear();
    m_sections.clear();
}

QList<AiComposerSlashItem> AiComposerSlashMenuWidget::buildItems() const
{
    if (!m_trigger)
        return {};
    if (!m_source)
        return m_quickItems;
    AiComposerSlashCatalogInputs inputs = m_source->projectInputs();
    inputs.projects = m_mentionProjects;
    // The source's snapshot brings pins too, but m_pinned replaces them so that the rows agree
    // with the pin icons, which are painted from m_pinned.
    inputs.pinnedProjectIds = m_pinned;
    inputs.query = m_trigger->query;
    inputs.trigger = m_trigger->trigger;
    inputs.otherProjectPaths = m_otherPaths;
    inputs.expandedOtherProjectIds = m_expanded;
    return AiComposerSlashCatalog::build(inputs);
}

// Must run after any change to trigger, projects, paths, pins or expansion, since painting and hit
// tests read only the layout made here.
void AiComposerSlashMenuWidget::rebuild()
{
    m_items = buildItems();
    if (m_source && m_trigger)
        notifyItemsChangedIfNeeded(m_items);
    const int clamped = selectedIndex();
    // If the list has become shorter than the selection, the bar is told the clamped index, for
    // example 4 for a selection of 7 among five items. m_selectedIndex itself waits for the next
    // setMenu(). The signal is put off because rebuild() can run inside the bar's own call.
    if (!m_items.isEmpty() && clamped != m_selectedIndex) {
        const QPointer<AiComposerSlashMenuWidget> alive(this);
        FrameScheduler::instance().addPostFrameCallback([alive, clamped] {
            if (alive)
                Q_EMIT alive->selectedIndexChanged(clamped);
        });
    }
    m_rows.clear();
    m_rowTops.clear();
    m_sections.clear();
    // Items of categories files, pages, files at 0, 1, 2 give the sections files (0, 2) and pages
    // (1). The indexes still point into m_items, so the bar's selection keeps its meaning.
    QList<AiComposerSlashCategory> order;
    QHash<int, QList<int>> groups;
    for (int i = 0; i < m_items.size(); ++i) {
        const int key = int(m_items[i].category);
        if (!groups.contains(key))
            order.append(m_items[i].category);
        groups[key].append(i);
    }
    int top = topPadding;
    // Rows keep their place in the whole list; sections follow the order in
    // which their category first occurs.
    for (AiComposerSlashCategory category : order) {
        m_sections.append(sectionTitle(category));
        // Index -1 marks a header. Headers get no entry in m_rowTops, so they cannot be hit or
        // scrolled to.
        m_rows.append({-1, top, category});
        top += headerHeight;
        for (int index : groups.value(int(category))) {
            m_rows.append({index, top, category});
            m_rowTops.insert(index, top);
            top += rowHeight;
        }
    }
    const int height = listHeight();
    m_scroll->setVerticalScrollBarPolicy(height >= maxListHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The scroll area resizes its widget, so the minimum keeps the rows from being squeezed, and
    // the maximum lets a short list fill the viewport, which is the height less the two margin
    // pixels.
    m_list->setMinimumHeight(m_list->contentHeight());
    m_list->setMaximumHeight(qMax(height - 2, m_list->contentHeight()));
    setFixedHeight(height);
    m_list->update();
    update();
}

void AiComposerSlashMenuWidget::notifyItemsChangedIfNeeded(const QList<AiComposerSlashItem>& items)
{
    // The flag is needed beside the comparison: an empty first list equals the empty
    // m_lastReported and would otherwise go unreported.
    if (m_reportedOnce && sameIds(items, m_lastReported))
        return;
    m_reportedOnce = true;
    m_lastReported = items;
    const QPointer<AiComposerSlashMenuWidget> alive(this);
    // The items are captured by value, so the bar receives the list of this call even if another
    // rebuild follows before the frame ends.
    FrameScheduler::instance().addPostFrameCallback([alive, items] {
        if (alive && alive->m_trigger)
            Q_EMIT alive->itemsChanged(items);
    });
}

// Waits for the frame to pass, because the scroll range has to fit the height that rebuild() has
// just set.
void AiComposerSlashMenuWidget::scheduleScrollToSelected()
{
    const QPointer<AiComposerSlashMenuWidget> alive(this);
    FrameScheduler::instance().addPostFrameCallback([alive] {
        if (alive)
            alive->scrollToSelected();
    });
}

void AiComposerSlashMenuWidget::scrollToSelected()
{
    const auto top = m_rowTops.constFind(selectedIndex());
    if (top == m_rowTops.cend())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int viewport = m_scroll->viewport()->height();
    const int current = bar->value();
    // Moves only as far as needed, with 8 pixels to spare. With a viewport of 200 at 0, a row
    // ending at 230 gives 230 - 200 + 8 = 38; at position 100, a row starting at 40 gives 32.
    int target = current;
    if (*top < current)
        target = *top - 8;
    else if (*top + rowHeight > current + viewport)
        target = *top + rowHeight - viewport + 8;
    target = qBound(bar->minimum(), target, bar->maximum());
    if (target == current)
        return;
    // A running animation is stopped first, and the new one starts from the position reached, so
    // quick key presses do not make the list jump back.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(current);
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

// --- Other projects ------------------------------------------------------------------

QString AiComposerSlashMenuWidget::projectPrefix() const
{
    if (!m_trigger)
        return {};
    // The text before the first colon names the project: " Shop : main" gives "shop", "Shop" gives
    // "shop", and ":main" gives an empty prefix.
    const QString trimmed = jsTrim(m_trigger->query);
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    return jsTrim(colon < 0 ? trimmed : trimmed.left(colon)).toLower();
}

void AiComposerSlashMenuWidget::syncExpandedFromQuery()
{
    const QString prefix = projectPrefix();
    // Every name contains the empty string, so without this return a bare "@" would expand all the
    // projects.
    if (prefix.isEmpty())
        return;
    for (const ProjectModel& project : m_mentionProjects)
        if (project.name.toLower().contains(prefix))
            m_expanded.insert(project.uid);
}

void AiComposerSlashMenuWidget::refreshMentionProjects()
{
    // Outdates any fetch or path listing still under way, whatever the new trigger is.
    m_generation.invalidate();
    m_searchDebounce->stop();
    // Only "@" offers other projects, so any other trigger drops what was loaded for them.
    if (!m_trigger || m_trigger->trigger != QLatin1String("@") || !m_source) {
        m_mentionProjects.clear();
        m_otherPaths.clear();
        m_loadingProjects = false;
        return;
    }
    if (!m_source->signedInUserId())
        return;
    // Set before the debounce runs out, so an empty list already reads as loading during the wait.
    m_loadingProjects = true;
    m_searchDebounce->start();
}

QCoro::Task<void> AiComposerSlashMenuWidget::fetchMentionProjects(quint64 generation)
{
    // The widget can be destroyed during a wait. After each co_await this pointer and the
    // generation are checked before any member is touched.
    const QPointer<AiComposerSlashMenuWidget> alive(this);
    const std::optional<QString> uid = m_source->signedInUserId();
    if (!uid) {
        m_loadingProjects = false;
        co_return;
    }
    const std::optional<QString> open = openProjectId();
    QList<ProjectModel> found;
    // Merges by project id and leaves out the open project. If the pins give A, B and the search
    // gives a newer B and C, the result is A, newer B, C.
    const auto add = [&](const QList<ProjectModel>& projects) {
        for (const ProjectModel& project : projects) {
            if (project.uid == open)
                continue;
            const auto same = [&](const ProjectModel& known) { return known.uid == project.uid; };
            const auto existing = std::find_if(found.begin(), found.end(), same);
            if (existing == found.end())
                found.append(project);
            else
                *existing = project; // the first place, the later copy
        }
    };
    // Pins and prefix are copied before the first wait, so both queries work from the same state.
    const QStringList pinned = m_pinned;
    const QString prefix = projectPrefix();
    AiComposerSlashMenuSource* source = m_source;
    if (!pinned.isEmpty()) {
        auto fetching = source->fetchProjectsByIds(*uid, pinned);
        const QList<ProjectModel> byId = co_await fetching;
        if (!alive || !alive->m_generation.isCurrent(generation))
            co_return;
        add(byId);
    }
    if (!prefix.isEmpty()) {
        auto searching = source->searchProjectsByName(*uid, prefix);
        const QList<ProjectModel> byName = co_await searching;
        if (!alive || !alive->m_generation.isCurrent(generation))
            co_return;
        add(byName);
    }
    // The old projects stay in place until this point and are replaced in one go; the new ones are
    // shown before their paths are known.
    m_mentionProjects = found;
    m_loadingProjects = false;
    syncExpandedFromQuery();
    rebuild();
    auto loading = loadOtherProjectPaths();
    co_await loading;
}

// Finds the candidates' folders, starts downloads for wanted projects without a usable one, then
// lists the paths. It runs after a fetch, after an expansion and after each finished download, and
// takes the current generation itself.
QCoro::Task<void> AiComposerSlashMenuWidget::loadOtherProjectPaths()
{
    const QPointer<AiComposerSlashMenuWidget> alive(this);
    const quint64 generation = m_generation.current();
    const std::optional<QString> open = openProjectId();
    QList<ProjectModel> candidates;
    for (const ProjectModel& project : m_mentionProjects)
        if (project.uid != open)
            candidates.append(project);
    const std::optional<QString> uid = m_source ? m_source->signedInUserId() : std::nullopt;
    if (candidates.isEmpty() || !uid) {
        m_otherPaths.clear();
        m_loadingPaths = false;
        rebuild();
        co_return;
    }
    m_loadingPaths = true;
    m_list->update();
    AiComposerSlashMenuSource* source = m_source;
    auto resolving = source->resolveRoots(open, *uid, candidates);
    const QHash<QString, QString> roots = co_await resolving;
    if (!alive || !alive->m_generation.isCurrent(generation))
        co_return;
    // Read after the wait, so a project expanded in the meantime is included.
    QSet<QString> wanted(m_pinned.cbegin(), m_pinned.cend());
    wanted.unite(m_expanded);
    const QString prefix = projectPrefix();
    for (const ProjectModel& project : candidates) {
        const bool named = !prefix.isEmpty() && project.name.toLower().contains(prefix);
        if (!wanted.contains(project.uid) && !named)
            continue;
        const QString root = roots.value(project.uid);
        if (!root.isEmpty() && source->isSupportedProjectRoot(root))
            continue;
        // One download per project in a run of the program: a project whose
        // folder still cannot be found afterwards is not fetched again.
        if (prefetched().contains(project.uid))
            continue;
        // Marked before the download starts, so another run of this method during the download
        // does not start a second one.
        prefetched().insert(project.uid);
        // The lambda takes parameters instead of captures: a coroutine keeps its parameters in its
        // own frame, whereas captures would die with the temporary lambda at the end of this
        // statement. Closing the menu does not stop the download; only the reload afterwards is
        // skipped.
        GuardedScope::start([](QPointer<AiComposerSlashMenuWidget> menu, AiComposerSlashMenuSource* from,
                               ProjectModel fetched) -> QCoro::Task<void> {
            auto prefetching = from->prefetchProject(std::move(fetched));
            co_await prefetching;
            if (menu && menu->m_trigger) {
                auto reloading = menu->loadOtherProjectPaths();
                co_await reloading;
            }
        }(alive, source, project));
    }
    // Does not wait for the downloads: folders already found are listed now, and each finished
    // download runs this method again.
    auto listing = source->listPaths(roots);
    const QHash<QString, QStringList> paths = co_await listing;
    if (!alive || !alive->m_generation.isCurrent(generation))
        co_return;
    m_otherPaths = paths;
    m_loadingPaths = false;
    rebuild();
}

void AiComposerSlashMenuWidget::toggleExpanded(const QString& projectId)
{
    const bool expanding = !m_expanded.contains(projectId);
    if (expanding)
        m_expanded.insert(projectId);
    else
        m_expanded.remove(projectId);
    // Shows the new state at once; the paths follow when loaded. Collapsing needs no new data, so
    // only an expansion starts a load.
    rebuild();
    if (expanding && m_source)
        GuardedScope::start(loadOtherProjectPaths());
}

void AiComposerSlashMenuWidget::togglePinned(const QString& projectId)
{
    if (!m_source)
        return;
    m_source->togglePinnedProject(projectId);
    // The pins are read back from the source, not changed locally, so the icons show what the
    // source holds.
    m_pinned = m_source->pinnedProjectIds();
    rebuild();
}

bool AiComposerSlashMenuWidget::isExpanded(const AiComposerSlashItem& item) const
{
    // Any query that is not blank makes each project count as expanded, whatever m_expanded holds.
    return (item.projectId && m_expanded.contains(*item.projectId)) || (m_trigger && !jsTrim(m_trigger->query).isEmpty());
}

bool AiComposerSlashMenuWidget::isNested(const AiComposerSlashItem& item) const
{
    // Within this category, the id ending in ":all" marks a project's own row, which carries the
    // chevron; the others are indented beneath it.
    return item.category == AiComposerSlashCategory::otherProjects && !item.id.endsWith(QLatin1String(":all"));
}

bool AiComposerSlashMenuWidget::isExpandable(const AiComposerSlashItem& item) const
{
    return item.category == AiComposerSlashCategory::otherProjects && item.id.endsWith(QLatin1String(":all")) &&
           item.projectId && !item.projectId->isEmpty();
}

bool AiComposerSlashMenuWidget::hasPin(const AiComposerSlashItem& item) const
{
    // The open project gets no pin. When no project is open, each item with a project id has one.
    return m_source && item.projectId && !item.projectId->isEmpty() && item.projectId != openProjectId();
}
