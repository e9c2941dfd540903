/*
 * Draws the row of open-file tabs, keeps their unsaved dots and notes current, and scrolls the
 * selected tab into view. The strip holds the path list, the selection, the unsaved set and the
 * notes, and rebuilds its tabs from them when paths or selection change; marks can also be updated
 * on existing tabs without a rebuild. Lookups go through normalised paths, while the select and
 * close actions receive the path as it was given. Clicks and drags are reported through the
 * actions, so the strip's own order and selection change when the owner calls setTabs again.
 * Scrolling waits for a later frame, because new tabs have no geometry yet.
 */
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"

#include "model/ai/ai_path_display_helper.h"
#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/preview/preview_performance_tab_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"
#include "services/scrivel/frame_scheduler.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>

namespace {

// Linear blend of each channel, alpha included: t = 0 gives from and t = 1 gives to. A channel
// going from 0.2 to 0.7 at t = 0.14 becomes 0.2 + 0.5 * 0.14 = 0.27. t is not clamped, so callers
// keep it within 0 to 1.
QColor mix(QColor from, QColor to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QString normalized(const QString& path)
{
    return ProjectDiskSyncHelper::normalizePath(path);
}

// The mark of a tab with unsaved edits: an 8-px dot where the close icon sits.
QIcon unsavedDot(const QColor& color)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels but painted in logical ones. At ratio 2 it is 28 by
    // 28 pixels, while the ellipse at 3 with size 8 still sits centred in a 14 by 14 area, the
    // size of the close icon. The ratio must be set before the painter opens, or the dot would be
    // drawn at the wrong scale.
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(3, 3, 8, 8));
    return QIcon(pixmap);
}

} // namespace

// A selected tab takes 14% of the accent over its base, an unselected one 8% over a different
// base. Hover moves the unselected colour a fifth of the way to the selected base; a selected tab
// looks the same with or without hover.
QColor IdeExternalTabChrome::background(bool hovered, bool selected)
{
    const QColor accent = ThemeHelper::primary;
    const QColor base = ThemeRole::externalTabSelectedBase.toQColor();
    QColor color = selected ? mix(base, accent, 0.14) : mix(ThemeRole::externalTabBase.toQColor(), accent, 0.08);
    if (hovered && !selected)
        color = mix(color, base, 0.20);
    return color;
}

// --- one tab ---------------------------------------------------------------------

OpenFileTab::OpenFileTab(const OpenFileTabLabel& label, bool external, bool selected, std::function<void()> onTap,
                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_label(label.text)
    , m_external(external)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
    , m_note(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    // A label with an icon name gets that material icon; otherwise the file icon is derived from
    // the label text.
    if (!label.iconName.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::icon(label.iconName, 13, ThemeHelper::textSecondary.toQColor()).pixmap(13, 13));
        row->addWidget(icon);
    } else {
        row->addWidget(new IdeFileIcon(label.text, selected, 13, this));
    }
    auto* text = new QLabel(this);
    QFont font = text->font();
    font.setPixelSize(12);
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    text->setFont(font);
    // Elided with the metrics of the final font, so the weight must be set first: the heavier
    // selected text is usually wider and may be cut earlier. m_label keeps the full text.
    text->setText(QFontMetrics(font).elidedText(label.text, Qt::ElideRight, maxLabelWidth));
    QColor textColor = ThemeHelper::text.toQColor();
    textColor.setAlphaF(selected ? 1.0f : 0.72f);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb)));
    row->addWidget(text);
    QFont noteFont = font;
    noteFont.setPixelSize(10);
    noteFont.setWeight(QFont::DemiBold);
    m_note->setFont(noteFont);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::danger.css()));
    // A hidden widget takes no room in the layout, so a tab without a note has no gap before its
    // close button.
    m_note->hide();
    row->addWidget(m_note);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(22, 22);
    m_close->setToolTip(QStringLiteral("Close tab"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Gives the button its first icon; it has none until this call.
    setShowsUnsaved(false);
    connect(m_close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    row->addWidget(m_close);
    if (external)
        setToolTip(QStringLiteral("Library file (outside project)"));
}

// Repeated calls with the same value return early once an icon is set. The null check lets the
// constructor's first call through, even though the flag does not change there.
void OpenFileTab::setShowsUnsaved(bool unsaved)
{
    if (unsaved == m_unsaved && !m_close->icon().isNull())
        return;
    m_unsaved = unsaved;
    // Hovering the tab brings the close icon back over the dot.
    const bool dot = m_unsaved && !m_hovered;
    QColor iconColor = dot ? ThemeHelper::text.toQColor() : ThemeHelper::textSecondary.toQColor();
    iconColor.setAlphaF(m_selected ? 0.9f : 0.7f);
    m_close->setIcon(dot ? unsavedDot(iconColor) : MaterialIcons::icon(QStringLiteral("close"), 14, iconColor));
}

// An empty mark hides the note whatever the detail says; the detail is the tooltip of the mark.
void OpenFileTab::setNote(const QString& mark, const QString& detail)
{
    m_note->setText(mark);
    m_note->setToolTip(detail);
    m_note->setVisible(!mark.isEmpty());
}

QString OpenFileTab::noteText() const
{
    // isHidden() reports the explicit hide, not whether the widget is on screen. A note set while
    // the strip itself is not shown is therefore still returned, which isVisible() would not
    // allow.
    return m_note->isHidden() ? QString() : m_note->text();
}

QString OpenFileTab::noteDetail() const
{
    return m_note->isHidden() ? QString() : m_note->toolTip();
}

void OpenFileTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    if (m_external) {
        fill = IdeExternalTabChrome::background(m_hovered, m_selected);
    } else if (m_selected) {
        fill = ThemeHelper::panel.toQColor();
    } else if (m_hovered) {
        fill = ThemeHelper::panel.at(0.6).toQColor();
    } else {
        fill = ThemeHelper::panel.at(0.35).toQColor();
    }
    QPainterPath path;
    // The half-pixel inset centres the 1-px outline on whole pixels: at y = 4.5 the pen covers 4
    // to 5, so it stays crisp and leaves 4 px free above and below the tab shape.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5), 8, 8);
    painter.fillPath(path, fill);
    painter.setPen(QPen(m_selected ? ThemeHelper::outline.toQColor().lighter(160) : ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(path);
}

void OpenFileTab::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    if (m_unsaved)
        setShowsUnsaved(true);
    // paintEvent picks the fill from m_hovered, so a change of the flag needs a repaint.
    update();
    QWidget::enterEvent(event);
}

void OpenFileTab::leaveEvent(QEvent* event)
{
    m_hovered = false;
    if (m_unsaved)
        setShowsUnsaved(true);
    update();
    QWidget::leaveEvent(event);
}

void OpenFileTab::mouseReleaseEvent(QMouseEvent* event)
{
    // Selection happens on release and inside the tab, so a press that is dragged off before
    // letting go selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// --- the strip ---------------------------------------------------------------------

OpenFileTabStrip::OpenFileTabStrip(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_strip(new IdeReorderableHorizontalStrip(this))
    , m_animation(nullptr)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_strip);
    m_strip->setSpacing(4);
    m_strip->setBorderRadius(0.0);
    // The indices are passed on as received and m_paths stays untouched; the new order arrives
    // with the owner's next setTabs.
    m_strip->setOnReorder([this](int oldIndex, int newIndex) {
        if (m_actions.reorder)
            m_actions.reorder(oldIndex, newIndex);
    });
    // Animates the scroll bar's value property directly, so the bar must exist before the
    // animation is created.
    m_animation = new QPropertyAnimation(m_strip->scrollBar(), "value", this);
    m_animation->setDuration(revealDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
}

OpenFileTabStrip::~OpenFileTabStrip() = default;

// Returns one label per path in the same order, which rebuild relies on when it indexes both lists
// together. Performance and diagram tabs have fixed labels of their own and are left out of the
// list that project file names are compared with; outside files stay in it.
QList<OpenFileTabLabel> OpenFileTabStrip::tabLabels(const QStringList& paths)
{
    QStringList ordinary;
    for (const QString& path : paths) {
        if (!PreviewPerformanceTabHelper::isPerformancePath(path) && !ChatMermaidPreviewHelper::isPreviewPath(path))
            ordinary << path;
    }
    QList<OpenFileTabLabel> labels;
    for (const QString& path : paths) {
        if (PreviewPerformanceTabHelper::isPerformancePath(path))
            labels.append({QStringLiteral("Performance"), QStringLiteral("speed")});
        else if (ChatMermaidPreviewHelper::isPreviewPath(path))
            labels.append({ChatMermaidPreviewHelper::tabLabelForPath(path), {}});
        else if (IdeExternalEditorPathHelper::isExternalEditorPath(path))
            labels.append({IdeExternalEditorPathHelper::tabLabelFor(path), {}});
        else
            labels.append({AiPathDisplayHelper::uniqueAmong(path, ordinary), {}});
    }
    return labels;
}

void OpenFileTabStrip::setTabs(const QStringList& paths, const std::optional<QString>& selectedPath)
{
    const QStringList oldPaths = m_paths;
    const std::optional<QString> oldSelected = m_selected;
    // The comparison uses the raw paths. The flag lets the very first call through even when it
    // brings an empty list and no selection, which equals the initial state.
    if (paths == oldPaths && selectedPath == oldSelected && m_hasShownTabs)
        return;
    m_paths = paths;
    m_selected = selectedPath;
    rebuild();

    if (!m_hasShownTabs) {
        // The first display shows the strip as it is; only later changes scroll.
        m_hasShownTabs = true;
        return;
    }
    const auto normalizedSet = [](const QStringList& list) {
        QSet<QString> set;
        for (const QString& path : list)
            set.insert(normalized(path));
        return set;
    };
    // The old selection is dereferenced only when both sides hold a value: if one is missing, the
    // first test already decides.
    const bool selectionChanged = selectedPath.has_value() != oldSelected.has_value()
                                  || (selectedPath && normalized(*selectedPath) != normalized(*oldSelected));
    // Same count and same set means the tabs merely moved, so the view stays where the user
    // dropped the tab. [a, b, c] to [c, a, b] is a reorder; [a, b] to [a, c] is not and scrolls.
    const bool reorderOnly = paths.size() == oldPaths.size() && normalizedSet(paths) == normalizedSet(oldPaths);
    if (selectionChanged || (paths != oldPaths && !reorderOnly))
        scheduleScrollToSelectedTab();
}

void OpenFileTabStrip::rebuild()
{
    // Anchors of paths that are no longer open go.
    QSet<QString> open;
    for (const QString& path : m_paths)
        open.insert(normalized(path));
    for (auto it = m_anchors.begin(); it != m_anchors.end();) {
        if (!open.contains(it->first))
            it = m_anchors.erase(it);
        else
            ++it;
    }
    const QList<OpenFileTabLabel> labels = tabLabels(m_paths);
    const QStringList paths = m_paths;
    const std::optional<QString> selected = m_selected ? std::optional<QString>(normalized(*m_selected)) : std::nullopt;
    // The builder captures copies of the paths, labels and selection, so its indices keep matching
    // one another whatever happens to the members later.
    m_strip->setItems(
        int(paths.size()), [paths](int index) { return normalized(paths[index]); },
        [this, paths, labels, selected](int index) -> QWidget* {
            const QString path = paths[index];
            auto* tab = new OpenFileTab(
                labels[index], IdeExternalEditorPathHelper::isExternalEditorPath(path),
                selected && *selected == normalized(path),
                [this, path] {
                    if (m_actions.select)
                        m_actions.select(path);
                },
                [this, path] {
                    if (m_actions.close)
                        m_actions.close(path);
                });
            // A new tab knows nothing of earlier marks, so the stored unsaved state and note are
            // applied again here. Without this, each rebuild would drop them.
            tab->setShowsUnsaved(m_unsaved.contains(normalized(path)));
            const OpenFileTabNote note = m_notes.value(normalized(path));
            tab->setNote(note.mark, note.detail);
            m_anchors[normalized(path)] = tab;
            return tab;
        });
}

void OpenFileTabStrip::setUnsavedPaths(const QStringList& paths)
{
    QSet<QString> unsaved;
    for (const QString& path : paths)
        unsaved.insert(normalized(path));
    if (unsaved == m_unsaved)
        return;
    // The set is kept even for paths that have no tab yet; rebuild reads it when such a tab is
    // created.
    m_unsaved = unsaved;
    for (const auto& [key, tab] : m_anchors)
        if (tab)
            tab->setShowsUnsaved(m_unsaved.contains(key));
}

void OpenFileTabStrip::setNotes(const QHash<QString, OpenFileTabNote>& notes)
{
    QHash<QString, OpenFileTabNote> keyed;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        keyed.insert(normalized(it.key()), it.value());
    if (keyed == m_notes)
        return;
    m_notes = keyed;
    // Tabs without an entry are written too, so a note that was taken out of the map does not
    // linger on its tab.
    for (const auto& [key, tab] : m_anchors) {
        if (!tab)
            continue;
        const OpenFileTabNote note = m_notes.value(key);
        tab->setNote(note.mark, note.detail);
    }
}

// Null when the path has no tab, or when its widget has since been destroyed.
OpenFileTab* OpenFileTabStrip::tabFor(const QString& path) const
{
    const auto it = m_anchors.find(normalized(path));
    return it == m_anchors.end() ? nullptr : it->second.data();
}

// Attempt 0 starts a new reveal and makes callbacks of earlier ones stale; retries keep the
// current generation. A failed attempt is repeated one frame later, up to maxRevealAttempts runs
// in total.
void OpenFileTabStrip::scheduleScrollToSelectedTab(int attempt)
{
    if (attempt == 0) {
        m_revealGeneration.invalidate();
        m_revealAttempts = 0;
    }
    const quint64 generation = m_revealGeneration.current();
    const QPointer<OpenFileTabStrip> self(this);
    FrameScheduler::instance().addPostFrameCallback([this, self, attempt, generation] {
        // The guard pointer must be tested first, as reading the generation touches a member of a
        // strip that may be gone by the time the frame ends.
        if (!self || !m_revealGeneration.isCurrent(generation))
            return;
        ++m_revealAttempts;
        if (!scrollToSelectedTab() && attempt < maxRevealAttempts - 1)
            scheduleScrollToSelectedTab(attempt + 1);
    });
}

bool OpenFileTabStrip::tabNeedsScrollToReveal(const QWidget* tab) const
{
    const QWidget* viewport = m_strip->scrollArea() ? m_strip->scrollArea()->viewport() : nullptr;
    // With no usable sizes the position cannot be judged, so the tab counts as needing a scroll.
    if (!viewport || tab->width() <= 0 || viewport->width() <= 0)
        return true;
    const QPoint topLeft = tab->mapTo(viewport, QPoint(0, 0));
    const double left = topLeft.x();
    const double right = left + tab->width();
    return left < revealMargin || right > viewport->width() - revealMargin;
}

// Returns whether the reveal is finished, not whether anything moved: true also covers no
// selection and a tab already in view. False means the tab is not built, visible or sized yet and
// asks the caller to retry.
bool OpenFileTabStrip::scrollToSelectedTab()
{
    if (!m_selected)
        return true;
    OpenFileTab* tab = tabFor(*m_selected);
    if (!tab || !tab->isVisible() || tab->width() <= 0)
        return false;
    if (!tabNeedsScrollToReveal(tab))
        return true;
    QScrollBar* bar = m_strip->scrollBar();
    const QWidget* viewport = m_strip->scrollArea()->viewport();
    const int left = tab->mapTo(viewport, QPoint(0, 0)).x();
    const int right = left + tab->width();
    int target = bar->value();
    // Forward until the tab's trailing edge meets the visible end; a tab that
    // starts left of the view is brought back until its leading edge shows.
    if (right > viewport->width())
        target += right - viewport->width();
    // Here left - (target - value) is where the leading edge will be after the first step. For a
    // tab wider than the view the leading edge wins: with a view of 100 and a tab from 20 to 170,
    // the first step adds 70, the edge would land at -50, and the correction leaves a net move of
    // 20.
    if (left - (target - bar->value()) < 0)
        target += left - (target - bar->value());
    target = std::clamp(target, bar->minimum(), bar->maximum());
    // A tab within revealMargin of an edge but fully visible ends here, since the steps above
    // correct only what is cut off.
    if (target == bar->value())
        return true;
    // Stopped first so that a new reveal starts from the bar's present position, even in the
    // middle of an earlier slide.
    m_animation->stop();
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start();
    return true;
}
