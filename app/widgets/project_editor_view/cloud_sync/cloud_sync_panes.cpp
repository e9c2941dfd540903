/*
 * Draws the file and version lists, the diff pane and the titled boxes, and combines them into the
 * Changes and History tabs. Data runs in a circle: a controller signals a change, the tab's
 * refresh() hands its whole state to the child panes through setInputs(), a click or arrow key
 * comes back as a signal, and a coroutine loads the files or diff, stores the result and calls
 * refresh() again. The lists hold no selection of their own making; they ask for one and show what
 * the tab gives back. After each co_await the tab first tests its lifetime token, and the loaders
 * also test a request number, so a late answer is dropped instead of overwriting a newer choice.
 */
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"

#include "widgets/common/themed_label.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_change_kind_icon.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "model/sync/project_cloud_sync_status.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/diff/code_diff_view_widget.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/preview/media_preview_widget.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr PaletteColor rowGround = OrvanePalette::panel;
constexpr PaletteColor amber = ThemeRole::pendingChange;

QFont uiFont(double size, int weight = 400)
{
    return ThemeHelper::font({size, weight, std::nullopt});
}

// Shared by the kitLabel() calls here, so that box titles and placeholder texts resolve font and
// colour the same way.
constexpr LabelLook cloudSyncLabelLook{.font = LabelLook::Font::themeOnApplication,
                                       .colour = LabelLook::Colour::styleSheetOnClear,
                                       .format = Qt::AutoText};

// Gives `target` the focus once the current frame is done.
void focusLater(QWidget* target)
{
    // The widget can be destroyed between the post and the call. The closure therefore holds a
    // QPointer, which reads as null by then, rather than the bare pointer.
    GuardedScope::post(target, [guard = QPointer<QWidget>(target)] {
        if (guard)
            guard->setFocus(Qt::OtherFocusReason);
    });
}

// The changed files, one painted row each (its kind badge, name and folder,
// and a discard button): a save of thousands of new files lists them all, so
// only the rows in view are painted and no row is a widget of its own.
class FileRows final : public QWidget {
public:
    static constexpr int rowHeight = 40;
    // Distance from the top of one row to the top of the next: 40 px of row and a 2 px gap.
    // Painting, hit testing and the widget's height all derive from it and must stay in step.
    static constexpr int rowStep = rowHeight + 2;

    FileRows(QList<CloudPushFileChangeView> changes, std::optional<QString> selected, bool canDiscard,
             std::optional<QString> discarding, std::function<void(const CloudPushFileChangeView&)> onTap,
             std::function<void(const CloudPushFileChangeView&)> onDiscard)
        : m_changes(std::move(changes)), m_selected(std::move(selected)), m_canDiscard(canDiscard),
          m_discarding(std::move(discarding)), m_onTap(std::move(onTap)), m_onDiscard(std::move(onDiscard))
    {
        // The last row has no gap below it, so three rows take 3 * 42 - 2 = 124 px. An empty list
        // gets height 0.
        setFixedHeight(m_changes.isEmpty() ? 0 : int(m_changes.size()) * rowStep - (rowStep - rowHeight));
        setCursor(Qt::PointingHandCursor);
        // Finds the row whose discard is under way and puts a spinner where its button would be.
        // m_spinnerRow stays -1 when nothing is being discarded or the path is not listed, and the
        // comparisons with it below then match no row.
        if (m_canDiscard && m_discarding) {
            for (qsizetype i = 0; i < m_changes.size(); ++i) {
                if (m_changes.at(i).path != *m_discarding)
                    continue;
                auto* spinner = new OrvaneSpinner(16, this);
                spinner->setStroke(2, 0);
                spinner->setFixedSize(32, 32);
                m_spinner = spinner;
                m_spinnerRow = int(i);
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The discard box hangs on the right edge, so the spinner's place depends on a width the
        // constructor does not know yet.
        if (m_spinner)
            m_spinner->move(discardBox(m_spinnerRow).topLeft());
    }
    bool event(QEvent* event) override
    {
        // With one widget for all rows, a plain widget tooltip would show everywhere. The position
        // is tested by hand, and handing the button's rectangle to QToolTip makes the tip vanish
        // once the pointer leaves that button.
        if (event->type() == QEvent::ToolTip) {
            const QPoint at = static_cast<QHelpEvent*>(event)->pos();
            const int row = rowAt(at);
            if (row >= 0 && m_canDiscard && discardBox(row).contains(at))
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QStringLiteral("Discard changes to this file"), this, discardBox(row));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at);
        if (row < 0)
            return;
        const CloudPushFileChangeView change = m_changes.at(row);
        // A click on the button area ends here whether or not it starts a discard, so it does not
        // also select the file. On the row that is already being discarded it does nothing.
        if (m_canDiscard && discardBox(row).contains(at)) {
            if (row != m_spinnerRow && m_onDiscard)
                m_onDiscard(change);
            return;
        }
        if (m_onTap)
            m_onTap(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect exposed = event->rect();
        // Turns the exposed rectangle into a range of rows. An exposed area from y 100 to 200
        // gives 100 / 42 = 2 and 200 / 42 = 4, so rows 2 to 4 are painted. The clamps keep the
        // range inside the list.
        const int first = std::max(0, exposed.top() / rowStep);
        const int last = std::min(int(m_changes.size()) - 1, exposed.bottom() / rowStep);
        for (int row = first; row <= last; ++row) {
            const CloudPushFileChangeView& change = m_changes.at(row);
            painter.save();
            painter.translate(0, row * rowStep);
            // The last argument is where the text must end: 40 px before the right edge leaves
            // room for the discard box, which starts 36 px before it; without the button an 8 px
            // margin is enough.
            cloudSyncPaintFileRow(painter, QRect(0, 0, width(), rowHeight), m_selected == change.path, change.path,
                                  change.kind, width() - (m_canDiscard ? 40 : 8));
            painter.restore();
            // The 16 px icon sits 8 px inside the 32 px box, which centres it. The row with the
            // spinner is left out because the child widget is already drawn there.
            if (m_canDiscard && row != m_spinnerRow)
                painter.drawPixmap(discardBox(row).topLeft() + QPoint(8, 8), undoIcon());
        }
    }

private:
    int rowAt(const QPoint& at) const
    {
        // Gives -1 for the gaps and outside the list. With a step of 42, y 39 is row 0, y 41 falls
        // in the gap and y 42 is row 1. The negative test has to be explicit, since integer
        // division rounds toward zero and y -5 would otherwise count as row 0.
        if (at.y() < 0 || at.y() % rowStep >= rowHeight)
            return -1;
        const int row = at.y() / rowStep;
        return row < m_changes.size() ? row : -1;
    }
    // The one definition of the button's place, used for painting, clicks, the tooltip and the
    // spinner. In a widget 300 px wide, the box of row 1 starts at x 264 and y 42 + 4 = 46.
    QRect discardBox(int row) const { return QRect(width() - 36, row * rowStep + (rowHeight - 32) / 2, 32, 32); }
    static const QPixmap& undoIcon()
    {
        // Rendered on first use and then shared by all lists, so painting many rows does not
        // render the icon again for each.
        static const QPixmap icon =
            MaterialIcons::icon(QStringLiteral("undo"), 16, OrvanePalette::danger.at(0.85).toQColor()).pixmap(16, 16);
        return icon;
    }

    QList<CloudPushFileChangeView> m_changes;
    std::optional<QString> m_selected;
    bool m_canDiscard;
    std::optional<QString> m_discarding;
    std::function<void(const CloudPushFileChangeView&)> m_onTap;
    std::function<void(const CloudPushFileChangeView&)> m_onDiscard;
    OrvaneSpinner* m_spinner = nullptr;
    // Index of the row that shows the spinner, or -1 for none.
    int m_spinnerRow = -1;
};

// One saved version: its age with the "Current" badge, its note, count and
// author, and Undo on the current row when offered. A line cut to the row's
// width gives the row the whole entry as its tooltip.
class VersionRow final : public QWidget {
public:
    VersionRow(CloudPushHistorySummary entry, bool current, bool selected, bool undoing, bool showUndo,
               std::optional<QString> userId, std::function<void()> onTap, std::function<void()> onUndo, QWidget* parent)
        : QWidget(parent), m_entry(std::move(entry)), m_current(current), m_selected(selected), m_undoing(undoing),
          m_showUndo(showUndo), m_userId(std::move(userId)), m_onTap(std::move(onTap)), m_onUndo(std::move(onUndo))
    {
        // The boxes laid out by cloudSyncVersionRowText() assume this height: the age line takes y
        // 6 to 26 and the detail line y 27 to 43.
        setFixedHeight(50);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Ends 8 px before the right edge. Its left side, 84 px from that edge, is why the text layout
    // keeps 92 px free when Undo is shown: 84 plus an 8 px gap. Change the two together.
    QRectF undoRect() const { return QRectF(width() - 84, (height() - 22) / 2.0, 76, 22); }
    CloudSyncVersionRowText text() const
    {
        // Laid out anew on each call from the present width and time, so a repaint shows the
        // entry's age as of that moment.
        return cloudSyncVersionRowText(m_entry, m_current, m_showUndo, m_userId, width(),
                                       QDateTime::currentDateTimeUtc());
    }
    // Whether a line is cut depends on the width, so the tooltip is decided here. It is empty when
    // everything fits, and Qt then shows none.
    void resizeEvent(QResizeEvent*) override { setToolTip(text().toolTip); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // As with the file rows, the button area swallows the click: it does not select the
        // version, and while the undo runs it does nothing at all.
        if (m_showUndo && undoRect().contains(event->position())) {
            if (!m_undoing && m_onUndo)
                m_onUndo();
            return;
        }
        if (m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = CloudSyncChip::savedGreen.toQColor();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        // The case of a row both selected and current has to come first. Either of the later
        // branches would also match it and lose the combined look.
        if (m_selected && m_current) {
            painter.fillPath(shape, CloudSyncChip::savedGreen.at(0.12).toQColor());
            painter.setPen(QPen(CloudSyncChip::savedGreen.at(0.38).toQColor(), 1));
            painter.drawPath(shape);
        } else if (m_selected) {
            painter.fillPath(shape, OrvanePalette::emphasizedRowFill.toQColor());
            painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
            painter.drawPath(shape);
        } else if (m_current) {
            painter.fillPath(shape, CloudSyncChip::savedGreen.at(0.06).toQColor());
        }
        const CloudSyncVersionRowText lines = text();
        painter.setFont(cloudSyncVersionRowFont(0));
        painter.setPen(m_current && m_selected ? green : ThemeHelper::text.toQColor());
        painter.drawText(lines.ageBox, Qt::AlignVCenter | Qt::AlignLeft, lines.age);
        // Absent on rows that are not current, and also on the current row when the badge does not
        // fit beside the age.
        if (lines.badge) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(CloudSyncChip::savedGreen.at(0.15).toQColor());
            painter.drawRoundedRect(*lines.badge, 4, 4);
            painter.setPen(green);
            painter.setFont(cloudSyncVersionRowFont(1));
            painter.drawText(*lines.badge, Qt::AlignCenter, CloudSyncVersionRow::currentBadge);
        }
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.setFont(cloudSyncVersionRowFont(2));
        painter.drawText(lines.detailBox, Qt::AlignVCenter | Qt::AlignLeft, lines.detail);
        if (!m_showUndo)
            return;
        const QRectF button = undoRect();
        // The same rectangle as the button, in muted colours and without the icon, so the row does
        // not shift when an undo starts.
        if (m_undoing) {
            painter.setPen(QPen(OrvanePalette::divider.toQColor(), 1));
            painter.setBrush(rowGround.at(0.55).toQColor());
            painter.drawRoundedRect(button, 4, 4);
            painter.setPen(ThemeHelper::textMuted.toQColor());
            painter.setFont(uiFont(10, 600));
            painter.drawText(button, Qt::AlignCenter, QStringLiteral("Undoing\u2026"));
            return;
        }
        painter.setPen(QPen(amber.at(0.4).toQColor(), 1));
        painter.setBrush(amber.at(0.1).toQColor());
        painter.drawRoundedRect(button, 4, 4);
        MaterialIcons::paint(&painter, QRectF(button.left() + 8, button.top() + 4, 14, 14), QStringLiteral("undo"), 14,
                             amber.toQColor());
        painter.setPen(amber.toQColor());
        painter.setFont(uiFont(10, 600));
        // The text begins after 8 px of padding, the 14 px icon and a 4 px gap, which makes 26.
        painter.drawText(button.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Undo"));
    }

private:
    CloudPushHistorySummary m_entry;
    bool m_current;
    bool m_selected;
    bool m_undoing;
    bool m_showUndo;
    std::optional<QString> m_userId;
    std::function<void()> m_onTap;
    std::function<void()> m_onUndo;
};

// Placeholder line for empty or loading panes. The parent may be null when a layout adopts the
// label afterwards, as the row lists do.
QLabel* centredText(const QString& text, double size, QWidget* parent)
{
    auto* label = kitLabel(text, size, 400, ThemeHelper::textMuted, parent, cloudSyncLabelLook);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

namespace {

// The selected ground and the file's name and folder, right of the badge.
void paintFileRowText(QPainter& painter, const QRect& row, bool selected, const QString& path, double right)
{
    const double height = row.height();
    // The ground fills the whole row, so it has to be painted before the text and before the badge
    // that the callers add.
    if (selected) {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(ground, rowGround.at(0.5).toQColor());
        painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
        painter.drawPath(ground);
    }
    // Clears the badge, which spans x 10 to 28, with an 8 px gap.
    const double left = 36;
    const double available = right - left;
    // Splits at the last slash: "art/ui/logo.png" gives the name "logo.png" and the folder
    // "art/ui". A path without a slash has no folder, and its name is then centred over the full
    // row height instead of sitting on the upper line.
    const QString name = path.section(u'/', -1);
    const QString folder = path.contains(u'/') ? path.section(u'/', 0, -2) : QString();
    painter.setPen(ThemeHelper::text.toQColor());
    painter.setFont(uiFont(12, 600));
    painter.drawText(QRectF(left, folder.isEmpty() ? 0 : 3, available, folder.isEmpty() ? height : 20),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(uiFont(12, 600)).elidedText(name, Qt::ElideRight, available));
    if (!folder.isEmpty()) {
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.setFont(uiFont(10));
        painter.drawText(QRectF(left, 21, available, 16), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(uiFont(10)).elidedText(folder, Qt::ElideRight, available));
    }
}

} // namespace

// For callers that bring their own badge: a glyph in a given colour in place of the icon of a
// change kind. Text and ground go first, because the selected ground would cover a badge painted
// earlier.
void cloudSyncPaintFileRow(QPainter& painter, const QRect& row, bool selected, const QString& path,
                           PaletteColor badgeColor, const QString& glyph, double right)
{
    paintFileRowText(painter, row, selected, path, right);
    const QColor colour = badgeColor.toQColor();
    const QRectF badge(10, (row.height() - 18) / 2.0, 18, 18);
    painter.setPen(QPen(colour, 1.4));
    painter.setBrush(badgeColor.at(0.14).toQColor());
    painter.drawRoundedRect(badge, 5, 5);
    painter.setFont(uiFont(12, 700));
    painter.drawText(badge, Qt::AlignCenter, glyph);
}

void cloudSyncPaintFileRow(QPainter& painter, const QRect& row, bool selected, const QString& path,
                           CloudPushFileChangeKind kind, double right)
{
    paintFileRowText(painter, row, selected, path, right);
    paintCloudSyncChangeKind(painter, QRectF(10, (row.height() - 18) / 2.0, 18, 18), kind);
}

QFont cloudSyncVersionRowFont(int line)
{
    switch (line) {
    case 0: return uiFont(12, 700);
    case 1: return uiFont(10, 600);
    default: return uiFont(11);
    }
}

// Works out what a version row shows at a given width without touching a widget. The time comes in
// as an argument, so the same inputs give the same layout.
CloudSyncVersionRowText cloudSyncVersionRowText(const CloudPushHistorySummary& entry, bool current, bool showUndo,
                                                const std::optional<QString>& currentUserId, double width,
                                                const QDateTime& now)
{
    constexpr double left = 10;
    constexpr double badgeGap = 8;
    // Space kept free on the right, for the Undo button or as a plain margin. At width 300 the
    // text gets 300 - 10 - 92 = 198 px with Undo and 280 px without.
    const double right = showUndo ? 92 : 10;
    // A row narrower than its margins would otherwise yield a negative width for the boxes and the
    // eliding.
    const double room = std::max(0.0, width - left - right);
    const QFontMetricsF ageMetrics(cloudSyncVersionRowFont(0));
    const QFontMetricsF badgeMetrics(cloudSyncVersionRowFont(1));
    const QFontMetricsF detailMetrics(cloudSyncVersionRowFont(2));

    CloudSyncVersionRowText out;
    const QString age = CloudSyncVersionRow::ageText(entry, now);
    // The extra 10 px pad the badge by 5 px on each side of its text.
    const double badgeWidth = badgeMetrics.horizontalAdvance(CloudSyncVersionRow::currentBadge) + 10;
    const double ageWidth = ageMetrics.horizontalAdvance(age);
    bool cut = false;
    // The badge is shown whole or not at all. With 198 px of room, an age of 120 px and a badge of
    // 50 px need 120 + 8 + 50 = 178, so it fits and starts at x 138. With 158 px of room it is
    // dropped and the age has the line to itself.
    if (current && ageWidth + badgeGap + badgeWidth <= room) {
        out.age = age;
        out.badge = QRectF(left + ageWidth + badgeGap, 9, badgeWidth, 15);
    } else {
        out.age = ageMetrics.elidedText(age, Qt::ElideRight, room);
        // A current row that reaches this branch has lost its badge. That counts as cut even if
        // the age fits, so that the tooltip still tells that this is the current version.
        cut = current || out.age != age;
    }
    out.ageBox = QRectF(left, 6, room, 20);
    const QString detail = CloudSyncVersionRow::detailText(entry, currentUserId);
    out.detail = detailMetrics.elidedText(detail, Qt::ElideRight, room);
    out.detailBox = QRectF(left, 27, room, 16);
    cut = cut || out.detail != detail;
    if (cut) {
        // Built from the uncut texts, one fact per line. An entry without a note gets no blank
        // line in its place.
        QStringList lines{current ? age + QStringLiteral(" \u00B7 ") + CloudSyncVersionRow::currentBadge : age};
        if (!entry.message.isEmpty())
            lines << entry.message;
        lines << CloudSyncVersionRow::changeCountText(entry.fileCount) + QStringLiteral(" \u00B7 ") +
                     CloudSyncVersionRow::actorLabel(entry.authorId, currentUserId);
        out.toolTip = lines.join(u'\n');
    }
    return out;
}

// An empty message shows nothing, and so does a context for which no messenger is found.
void cloudSyncShowSnack(const QWidget* context, const QString& message)
{
    if (message.isEmpty())
        return;
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(context)) {
        OrvaneSnackBar bar;
        bar.content = message;
        messenger->showSnackBar(bar);
    }
}

// ---- the titled box ----------------------------------------------------------------------

CloudSyncPanelBox::CloudSyncPanelBox(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // Room for the rounded corners below the content.
    column->setContentsMargins(1, 1, 1, 8);
    column->setSpacing(0);
    auto* head = new QWidget(this);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(14, 8, 14, 8);
    headColumn->setSpacing(2);
    m_title = kitLabel(QString(), 12, 700, ThemeHelper::text, head, cloudSyncLabelLook);
    m_subtitle = kitLabel(QString(), 10, 400, ThemeHelper::textMuted, head, cloudSyncLabelLook);
    headColumn->addWidget(m_title);
    headColumn->addWidget(m_subtitle);
    // Stays hidden until setTitles() passes a subtitle.
    m_subtitle->hide();
    column->addWidget(head);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::outline.css()));
    column->addWidget(divider);
    // The layout makes the box the child's parent. Callers may therefore pass a widget created
    // without one, and it is deleted with the box.
    column->addWidget(child, 1);
}

void CloudSyncPanelBox::setTitles(const QString& title, const std::optional<QString>& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle.value_or(QString()));
    // Visibility follows whether a subtitle was given, not its text: without one the line takes no
    // space, while an empty string would still keep it.
    m_subtitle->setVisible(subtitle.has_value());
}

QString CloudSyncPanelBox::title() const
{
    return m_title->text();
}

void CloudSyncPanelBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, ThemeHelper::surface.toQColor());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(shape);
}

// ---- one file's diff ---------------------------------------------------------------------

CloudSyncFileDiffPane::CloudSyncFileDiffPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    // Holds the message page, the diff page and, once a media file has been shown, a preview page.
    // Which of them is current also decides what diffView() returns.
    m_stack = new QStackedLayout(this);
    m_message = centredText(QString(), 12, this);
    m_stack->addWidget(m_message);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(m_scroll);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(10, 10, 10, 10);
    m_view = new CodeDiffViewWidget(holder);
    inner->addWidget(m_view);
    // Takes the spare height, so a short diff stays at the top instead of being spread over the
    // pane.
    inner->addStretch(1);
    m_scroll->setWidget(holder);
    m_stack->addWidget(m_scroll);
}

void CloudSyncFileDiffPane::setInputs(bool loading, const std::optional<CloudPushFileDiffResult>& diff,
                                      const std::optional<QString>& path, const std::optional<QString>& projectRoot)
{
    const auto say = [this](const QString& text) { showMessage(text); };
    // The order of the tests sets what wins: no selection, then loading, then media, then a
    // missing diff. Media comes before the missing diff because a preview is made from the path
    // and the project root and needs no diff; the diff is looked at there just to tell a deleted
    // file.
    if (!path)
        return say(QStringLiteral("Select a file to view changes"));
    if (loading)
        return say(QStringLiteral("Loading\u2026"));
    if (ProjectWorkspaceHelper::isMediaPreviewPath(*path)) {
        if (diff && diff->kind == CloudPushFileChangeKind::deleted)
            return say(QStringLiteral("Media file deleted in this version"));
        const QString key = QStringLiteral("cloud-sync-media|") + *path;
        // The tabs call this on each refresh. The key keeps the existing preview while the path is
        // the same, so a refresh does not build the widget anew and lose its state.
        if (key != m_mediaKey) {
            if (m_media) {
                m_stack->removeWidget(m_media);
                delete m_media;
            }
            const CodeEditorThemePalette& palette = m_controllers->ideSettings().codeEditorPalette();
            m_media = new MediaPreviewWidget(*path, projectRoot.value_or(QString()), QColor::fromRgba(palette.background),
                                             m_controllers->soundPreviews(), this);
            m_stack->addWidget(m_media);
            m_mediaKey = key;
        }
        // message() reads this label, so it is emptied whenever a page other than the message is
        // shown.
        m_message->clear();
        m_stack->setCurrentWidget(m_media);
        return;
    }
    if (!diff)
        return say(QStringLiteral("Could not load diff"));
    showDiff(*diff);
}

void CloudSyncFileDiffPane::showDiff(const CloudPushFileDiffResult& diff)
{
    const auto say = [this](const QString& text) { showMessage(text); };
    // A notice replaces the diff even if there are lines. Without a notice, an empty diff is
    // explained by the kind of change, and a modified file without lines falls through to the
    // general text.
    if (diff.notice)
        return say(*diff.notice);
    if (diff.diff.lines().isEmpty()) {
        switch (diff.kind) {
        case CloudPushFileChangeKind::added:
            return say(QStringLiteral("New empty file"));
        case CloudPushFileChangeKind::deleted:
            return say(QStringLiteral("File deleted in this version"));
        case CloudPushFileChangeKind::modified:
            break;
        }
        return say(QStringLiteral("No changes in this file"));
    }
    CodeDiffViewWidget::Options options;
    options.filePath = diff.path;
    options.lines = diff.diff.lines();
    options.fontSize = 11;
    options.lineHeight = 1.45;
    options.palette = m_controllers->ideSettings().codeEditorPalette();
    options.highlight = true;
    m_view->setOptions(std::move(options));
    m_message->clear();
    m_stack->setCurrentWidget(m_scroll);
}

void CloudSyncFileDiffPane::showMessage(const QString& text)
{
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}

QString CloudSyncFileDiffPane::message() const
{
    return m_message->text();
}

const CodeDiffViewWidget* CloudSyncFileDiffPane::diffView() const
{
    // Null unless the diff page is in front. The widget itself lives on with the lines of an
    // earlier file, which must not pass for the current diff.
    return m_stack->currentWidget() == m_scroll ? m_view : nullptr;
}

// ---- the lists ---------------------------------------------------------------------------

CloudSyncRowList::CloudSyncRowList(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list itself takes the focus, not the scroll area. Otherwise the arrow keys would scroll
    // instead of reaching keyPressEvent() and moving the selection.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget(scroll);
    m_rows = new QVBoxLayout(holder);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(2);
    scroll->setWidget(holder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
}

void CloudSyncRowList::setRows(const QList<QWidget*>& rows)
{
    // Empties the layout, including the stretch from the last call, which has no widget. Rows go
    // by deleteLater() because this can run inside a row's own mouse handler: a tap emits
    // selectRequested, the tab selects and refreshes, and that ends up here while the row is still
    // on the call stack.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (QWidget* row : rows)
        m_rows->addWidget(row);
    m_rows->addStretch(1);
}

void CloudSyncRowList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Accepted even when there is nowhere to step to, so that at either end of the list the
        // key does not travel on to a parent widget.
        stepSelection(event->key() == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    case Qt::Key_Right:
        // Left and Right count as used only if the list did something with them. Otherwise the
        // base class gets the key and lets it pass to the parent.
        if (moveRight()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
        if (moveLeft()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CloudSyncRowList::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

CloudSyncChangedFilesPane::CloudSyncChangedFilesPane(QWidget* parent) : CloudSyncRowList(parent) {}

void CloudSyncChangedFilesPane::stepSelection(int step)
{
    // Only asks for the new row. m_selected changes when the owner answers through setInputs(), so
    // the highlight cannot run ahead of what the tab has selected.
    if (const std::optional<int> next = CloudSyncListKeys::fileStep(m_files, m_selected, step))
        Q_EMIT selectRequested(m_files.at(*next));
}

bool CloudSyncChangedFilesPane::moveLeft()
{
    // The list serves both tabs. The History tab connects movedLeft to return to the versions; in
    // the Changes tab nothing lies to the left and nobody connects it, so the key must be reported
    // as unused.
    if (m_files.isEmpty() || !isSignalConnected(QMetaMethod::fromSignal(&CloudSyncChangedFilesPane::movedLeft)))
        return false;
    Q_EMIT movedLeft();
    return true;
}

void CloudSyncChangedFilesPane::setInputs(bool loading, const QList<CloudPushFileChangeView>& files,
                                          const std::optional<QString>& selectedPath, bool canDiscard,
                                          const std::optional<QString>& discardingPath)
{
    // While loading, the list counts as empty, so the arrow keys cannot pick a file from the list
    // being replaced.
    m_files = loading ? QList<CloudPushFileChangeView>{} : files;
    m_selected = selectedPath;
    QList<QWidget*> rows;
    if (loading) {
        rows.append(centredText(QStringLiteral("Loading\u2026"), 12, nullptr));
    } else if (files.isEmpty()) {
        rows.append(centredText(QStringLiteral("No file changes"), 12, nullptr));
    }
    if (!m_files.isEmpty()) {
        rows.append(new FileRows(
            m_files, selectedPath, canDiscard, discardingPath,
            [this](const CloudPushFileChangeView& change) {
                // Puts the focus on the list after a tap, so the arrow keys go on from the file
                // just clicked.
                setFocus(Qt::MouseFocusReason);
                Q_EMIT selectRequested(change);
            },
            [this](const CloudPushFileChangeView& change) { Q_EMIT discardRequested(change); }));
    }
    setRows(rows);
}

CloudSyncVersionHistoryListPane::CloudSyncVersionHistoryListPane(QWidget* parent) : CloudSyncRowList(parent) {}

void CloudSyncVersionHistoryListPane::stepSelection(int step)
{
    if (const std::optional<int> next = CloudSyncListKeys::versionStep(m_entries, m_selected, step))
        Q_EMIT selectRequested(m_entries.at(*next));
}

bool CloudSyncVersionHistoryListPane::moveRight()
{
    // With no versions there is no files column to enter, so the key is left to the base class.
    if (m_entries.isEmpty())
        return false;
    Q_EMIT enterChangedFilesRequested();
    return true;
}

void CloudSyncVersionHistoryListPane::setInputs(const QList<CloudPushHistorySummary>& entries,
                                                const std::optional<QString>& currentId,
                                                const std::optional<QString>& selectedId,
                                                const std::optional<QString>& undoingId, bool canUndoCurrent,
                                                const std::optional<QString>& currentUserId)
{
    m_entries = entries;
    m_selected = selectedId;
    QList<QWidget*> rows;
    for (const CloudPushHistorySummary& entry : entries) {
        // Comparing an optional with a value is false when the optional is empty, so without a
        // current, selected or undoing id no row is marked. Undo is offered on the current row
        // alone, even though the flag arrives for the whole list.
        const bool current = currentId == entry.id;
        rows.append(new VersionRow(
            entry, current, selectedId == entry.id, undoingId == entry.id, canUndoCurrent && current, currentUserId,
            [this, entry] {
                // The lambda keeps its own copy of the entry, because the row calls it long after
                // this loop and its reference are gone.
                setFocus(Qt::MouseFocusReason);
                Q_EMIT selectRequested(entry);
            },
            [this, entry] { Q_EMIT undoRequested(entry); },
            nullptr));
    }
    if (entries.isEmpty())
        rows.append(centredText(QStringLiteral("No saved versions yet"), 12, nullptr));
    setRows(rows);
}

// ---- the Changes tab ---------------------------------------------------------------------

CloudSyncChangesPane::CloudSyncChangesPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 6, 16, 18);
    m_emptyText = centredText(QStringLiteral("No local changes"), 13, nullptr);
    // The empty box and the columns are siblings in one layout; refresh() shows one and hides the
    // other.
    m_emptyBox = new CloudSyncPanelBox(m_emptyText, this);
    m_emptyBox->setTitles(QStringLiteral("Changes"));
    outer->addWidget(m_emptyBox);

    m_columns = new QWidget(this);
    auto* row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_files = new CloudSyncChangedFilesPane;
    m_filesBox = new CloudSyncPanelBox(m_files, m_columns);
    m_diffPane = new CloudSyncFileDiffPane(m_controllers);
    m_diffBox = new CloudSyncPanelBox(m_diffPane, m_columns);
    row->addWidget(m_filesBox, 32);
    row->addWidget(m_diffBox, 54);
    outer->addWidget(m_columns);

    connect(m_files, &CloudSyncChangedFilesPane::selectRequested, this,
            [this](const CloudPushFileChangeView& change) { selectFile(change); });
    connect(m_files, &CloudSyncChangedFilesPane::discardRequested, this,
            [this](const CloudPushFileChangeView& change) { GuardedScope::start(discardFile(change)); });

    // Both sources feed the list: git for the changes on disk, the session for edits not yet
    // written. Either one signalling rebuilds the view.
    connect(&m_controllers->git(), &ControllerProjectGit::changed, this, [this] { refresh(); });
    connect(&m_controllers->ideSession(), &ControllerIdeSession::changed, this, [this] { refresh(); });
    refresh();
}

CloudSyncChangesPane::~CloudSyncChangesPane()
{
    // Makes the tokens held by suspended coroutines read false, so a load or discard that finishes
    // later returns before it touches a member of this pane.
    m_lifetime.end();
}

void CloudSyncChangesPane::setCanDiscard(bool canDiscard)
{
    if (canDiscard == m_canDiscard)
        return;
    m_canDiscard = canDiscard;
    refresh();
}

void CloudSyncChangesPane::setRevision(int)
{
    // The number itself is not used; the call alone moves the focus to the list. With no changes
    // the list is hidden and gets no focus.
    if (!m_changes.isEmpty())
        focusLater(m_files);
}

void CloudSyncChangesPane::refresh()
{
    const ControllerIdeSession& session = m_controllers->ideSession();
    // Joins the changes git knows with the files that have unsaved edits, so a file being edited
    // is listed before it is written.
    m_changes = cloudSyncMergedChanges(m_controllers->git().changeViews(), session.dirtyPaths(), session.lastExportPath());
    const bool empty = m_changes.isEmpty();
    m_emptyBox->setVisible(empty);
    m_columns->setVisible(!empty);
    // The loading text is tied to an empty list. A refresh of git while changes are shown leaves
    // them in place.
    m_emptyText->setText(m_controllers->git().isRefreshing() && empty ? QStringLiteral("Loading\u2026")
                                                                      : QStringLiteral("No local changes"));
    m_filesBox->setTitles(cloudSyncChangedFilesPanelTitle(int(m_changes.size())));
    m_files->setInputs(false, m_changes, m_selectedPath, m_canDiscard, m_discardingPath);
    const auto [subtitle, title] = cloudSyncDiffPanelLabels(m_selectedPath);
    m_diffBox->setTitles(title, subtitle);
    m_diffPane->setInputs(m_loadingDiff, m_diff, m_selectedPath, m_controllers->ideSession().lastExportPath());
    QPointer<CloudSyncChangesPane> self = this;
    // Posted rather than called, because choosing a file leads back into refresh(). The round ends
    // by itself: on the next pass the selected file is listed and has a diff or one on its way, so
    // ensureSelection() does nothing.
    GuardedScope::post(this, [self] {
        if (self)
            self->ensureSelection();
    });
}

void CloudSyncChangesPane::ensureSelection()
{
    if (m_changes.isEmpty()) {
        // Clears and refreshes only if something is left to clear. Without this test an empty list
        // would go round forever, as each refresh() posts ensureSelection() again.
        if (m_selectedPath || m_diff) {
            m_selectedPath.reset();
            m_diff.reset();
            m_loadingDiff = false;
            refresh();
        }
        return;
    }
    const auto found = std::find_if(m_changes.cbegin(), m_changes.cend(),
                                    [&](const CloudPushFileChangeView& c) { return c.path == m_selectedPath; });
    // Keeps the selected file if it is still listed and otherwise falls back to the first, for
    // example after the selected file was discarded. It is a copy because selecting runs
    // refresh(), which replaces m_changes.
    const CloudPushFileChangeView target = found != m_changes.cend() ? *found : m_changes.first();
    if (target.path != m_selectedPath || (!m_diff && !m_loadingDiff))
        selectFile(target);
}

void CloudSyncChangesPane::selectFile(const CloudPushFileChangeView& change)
{
    // Nothing to do while this file's diff is there or loading. A selected file with neither is
    // loaded again.
    if (change.path == m_selectedPath && (m_diff || m_loadingDiff))
        return;
    m_selectedPath = change.path;
    GuardedScope::start(loadDiff(change));
}

// Takes the change by value: a coroutine's reference parameter could dangle once the caller has
// gone on during the co_await.
QCoro::Task<void> CloudSyncChangesPane::loadDiff(CloudPushFileChangeView change)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Numbers this load. If another starts before it is done, the number no longer matches and the
    // older result is thrown away.
    const int request = m_requests.begin();
    m_loadingDiff = true;
    // The old diff goes before the refresh, so the pane shows "Loading" and not the previous
    // file's lines under the new name.
    m_diff.reset();
    refresh();
    // Looks for unsaved text first under the path the editor uses and then under the path as git
    // lists it. If neither has any, the diff is asked for without edited content.
    std::optional<QString> content
        = TextSnapshot::stringOf(m_controllers->ideSession().editedContentForPath(
            m_controllers->ideSession().resolveEditorRelativePath(change.path)));
    if (!content)
        content = TextSnapshot::stringOf(m_controllers->ideSession().editedContentForPath(change.path));
    auto loading = m_controllers->git().versions().diffForPath(change.path, content);
    CloudPushFileDiffResult result = co_await loading;
    // The token has to be tested first, since m_requests and m_selectedPath are members of a pane
    // that may be gone. A rejected result leaves m_loadingDiff alone, because the flag now belongs
    // to the newer load.
    if (!alive || !m_requests.accepts(request, m_selectedPath, change.path))
        co_return;
    m_loadingDiff = false;
    m_diff = std::move(result);
    refresh();
}

QCoro::Task<void> CloudSyncChangesPane::discardFile(CloudPushFileChangeView change)
{
    // One discard at a time: while m_discardingPath is set, further requests are ignored.
    if (!m_canDiscard || m_discardingPath)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString name = change.path.section(u'/', -1);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Discard changes to %1?").arg(name);
    options.message = QStringLiteral(
        "This restores the last saved version of this file. Edits you have not saved as a version will be lost.");
    options.confirmLabel = QStringLiteral("Discard file");
    options.tone = OrvaneDialogTone::Destructive;
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    // The pane can be destroyed while the question is open, so the answer alone is not enough to
    // go on.
    if (!confirmed || !alive)
        co_return;
    // Set only after the user has confirmed. The refresh passes it to the list, which swaps that
    // row's button for a spinner.
    m_discardingPath = change.path;
    refresh();
    auto discarding = m_controllers->git().versions().discardFile(change.path);
    const std::optional<QString> failure = co_await discarding;
    if (!alive)
        co_return;
    // Cleared on failure as well as success, so the row gets its button back and another discard
    // can start.
    m_discardingPath.reset();
    refresh();
    // The call returns a text when it failed and nothing when it worked, so the fallback is the
    // success message.
    cloudSyncShowSnack(this, failure.value_or(QStringLiteral("Discarded changes to %1").arg(name)));
}

// ---- the History tab ---------------------------------------------------------------------

CloudSyncHistoryPane::CloudSyncHistoryPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 6, 16, 18);
    auto* pages = new QWidget(this);
    m_stack = new QStackedLayout(pages);
    outer->addWidget(pages);

    // No versions (yet): one box with a spinner while the log loads, else a line.
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new OrvaneSpinner(20, empty);
    m_emptySpinner = spinner;
    m_emptyText = centredText(QStringLiteral("No version history yet"), 13, empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptySpinner, 0, Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_emptyBox = new CloudSyncPanelBox(empty);
    m_emptyBox->setTitles(QStringLiteral("Version history"));
    m_stack->addWidget(m_emptyBox);

    m_columns = new QWidget;
    auto* row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_versions = new CloudSyncVersionHistoryListPane;
    m_versionsBox = new CloudSyncPanelBox(m_versions, m_columns);
    m_filesPane = new CloudSyncChangedFilesPane;
    m_filesBox = new CloudSyncPanelBox(m_filesPane, m_columns);
    m_diffPane = new CloudSyncFileDiffPane(m_controllers);
    m_diffBox = new CloudSyncPanelBox(m_diffPane, m_columns);
    row->addWidget(m_versionsBox, 24);
    row->addWidget(m_filesBox, 24);
    row->addWidget(m_diffBox, 38);
    m_stack->addWidget(m_columns);

    // Selecting and undoing are coroutines, started here without waiting for them; each guards
    // itself against running at a bad moment.
    connect(m_versions, &CloudSyncVersionHistoryListPane::selectRequested, this,
            [this](const CloudPushHistorySummary& entry) { GuardedScope::start(selectPush(entry)); });
    connect(m_versions, &CloudSyncVersionHistoryListPane::undoRequested, this,
            [this](const CloudPushHistorySummary& entry) { GuardedScope::start(undoPush(entry)); });
    connect(m_versions, &CloudSyncVersionHistoryListPane::enterChangedFilesRequested, this,
            [this] { enterChangedFilesColumnFromHistory(); });
    connect(m_filesPane, &CloudSyncChangedFilesPane::movedLeft, this, [this] { focusVersionHistoryColumn(); });
    connect(m_filesPane, &CloudSyncChangedFilesPane::selectRequested, this,
            [this](const CloudPushFileChangeView& change) { GuardedScope::start(selectFile(change)); });
    connect(&m_controllers->git(), &ControllerProjectGit::changed, this, [this] { refresh(); });
    connect(&m_controllers->ideSession(), &ControllerIdeSession::changed, this, [this] { refresh(); });
    connect(&m_controllers->account(), &ControllerAccount::changed, this, [this] { refresh(); });
    m_logSignature = QStringLiteral("\n"); // differs from every log's, so the first look observes it
    refresh();
}

CloudSyncHistoryPane::~CloudSyncHistoryPane()
{
    // As in the Changes tab, this stops suspended coroutines from touching the pane after it is
    // gone.
    m_lifetime.end();
}

QList<CloudPushHistorySummary> CloudSyncHistoryPane::summaries() const
{
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    // Asked from the controller on each call and not cached, so the callers see the present log.
    // Without a signed-in user no id is passed.
    return m_controllers->git().historySummaries(user ? std::optional<QString>(user->uid()) : std::nullopt);
}

bool CloudSyncHistoryPane::undoRunning() const
{
    const ControllerProjectGit& controller = m_controllers->git();
    // True for an undo started here and also for one the controller runs for somebody else. The
    // latter is recognised by the word "undo", in any case, in the busy message, so rewording that
    // message changes what this returns.
    return m_undoingId.has_value() ||
           (controller.isBusy() && controller.busyMessage().value_or(QString()).toLower().contains(u"undo"));
}

bool CloudSyncHistoryPane::undoOffered() const
{
    // Needs an older version to go back to, hence at least two. A running undo keeps the offer
    // alive even if m_canUndo has turned false, so the row can go on showing "Undoing".
    return summaries().size() >= 2 && (undoRunning() || m_canUndo);
}

void CloudSyncHistoryPane::setCanUndo(bool canUndo)
{
    if (canUndo == m_canUndo)
        return;
    m_canUndo = canUndo;
    refresh();
}

void CloudSyncHistoryPane::setRevision(int)
{
    focusLater(m_versions);
}

void CloudSyncHistoryPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The newest version is picked at the first showing only. Coming back to the tab later keeps
    // the version the user had chosen.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    focusLater(m_versions);
    // After the first frame: the newest version.
    QPointer<CloudSyncHistoryPane> self = this;
    GuardedScope::post(this, [self] {
        if (!self || !self->isVisible())
            return;
        // Read when the posted call runs, not when it was posted, so versions that arrived in
        // between are taken into account.
        const QList<CloudPushHistorySummary> entries = self->summaries();
        if (!entries.isEmpty())
            GuardedScope::start(self->selectPush(entries.first()));
    });
}

void CloudSyncHistoryPane::observeLog()
{
    QStringList ids;
    for (const GitLogEntry& entry : m_controllers->git().log())
        ids << entry.sha;
    // The ids in order, such as "a1|b2|c3", stand for the log. refresh() runs on many signals that
    // leave the log alone, and comparing this string lets those return early.
    const QString signature = ids.join(u'|');
    if (signature == m_logSignature)
        return;
    m_logSignature = signature;
    // During an undo this stays out of the way, because undoPush() selects the newest version
    // itself once it is done.
    if (!isVisible() || m_undoingId)
        return;
    const QList<CloudPushHistorySummary> entries = summaries();
    if (entries.isEmpty())
        return;
    bool listed = false;
    for (const CloudPushHistorySummary& entry : entries)
        listed = listed || entry.id == m_selectedId;
    // A selection that is still in the list is kept, so a new save does not pull the user away
    // from the version being read. If it is gone, or nothing was selected, the newest one takes
    // over.
    if (listed && m_selectedId)
        return;
    QPointer<CloudSyncHistoryPane> self = this;
    const CloudPushHistorySummary newest = entries.first();
    // Posted because this runs inside refresh() and selectPush() calls refresh() itself.
    GuardedScope::post(this, [self, newest] {
        if (self && self->isVisible())
            GuardedScope::start(self->selectPush(newest));
    });
}

void CloudSyncHistoryPane::refresh()
{
    observeLog();
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    const std::optional<QString> uid = user ? std::optional<QString>(user->uid()) : std::nullopt;
    const QList<CloudPushHistorySummary> entries = summaries();
    const bool running = undoRunning();
    // While an undo runs, mouse events pass the pane and its children by, so no other version or
    // file can be clicked until it ends.
    setAttribute(Qt::WA_TransparentForMouseEvents, running);
    // Returning here also protects the code below, which takes entries.first().
    if (entries.isEmpty()) {
        const bool loading = m_controllers->git().isRefreshing();
        m_emptySpinner->setVisible(loading);
        m_emptyText->setVisible(!loading);
        m_stack->setCurrentWidget(m_emptyBox);
        return;
    }
    m_stack->setCurrentWidget(m_columns);
    const QString count = QString::number(entries.size());
    // Gives "1 save" but "3 saves".
    m_versionsBox->setTitles(QStringLiteral("Version history"),
                             count + QStringLiteral(" save") + (entries.size() == 1 ? QString() : QStringLiteral("s")));
    // The list comes newest first, so its first entry is the current version and the one that can
    // offer Undo.
    m_versions->setInputs(entries, entries.first().id, m_selectedId, m_undoingId, undoOffered(), uid);
    m_filesBox->setTitles(cloudSyncChangedFilesPanelTitle(int(m_files.size())));
    // Saved versions are for looking at: no discard buttons, and so no path being discarded.
    m_filesPane->setInputs(m_loadingFiles, m_files, m_selectedPath, false, std::nullopt);
    const auto [subtitle, title] = cloudSyncDiffPanelLabels(m_selectedPath);
    m_diffBox->setTitles(title, subtitle);
    m_diffPane->setInputs(m_loadingDiff, m_diff, m_selectedPath, m_controllers->ideSession().lastExportPath());
}

QCoro::Task<void> CloudSyncHistoryPane::selectPush(CloudPushHistorySummary entry)
{
    if (m_undoingId)
        co_return;
    // Selecting the same version again does nothing once its files are there. With an empty list
    // it loads again.
    if (entry.id == m_selectedId && !m_files.isEmpty())
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    const quint64 request = m_pushRequest.next();
    m_selectedId = entry.id;
    m_loadingFiles = true;
    // Everything belonging to the previous version goes before the refresh, so its files and diff
    // are not shown under the new one.
    m_files.clear();
    m_selectedPath.reset();
    m_diff.reset();
    m_loadingDiff = false;
    // Makes a diff still loading for the previous version out of date. Without it, that diff could
    // arrive late and be taken for one of this version, as both may contain the same path.
    m_diffRequest.invalidate();
    refresh();
    auto loading = m_controllers->git().versions().changesForCommit(entry.id);
    QList<CloudPushFileChangeView> files = co_await loading;
    // Between the request and the answer the pane may have gone or another version may have been
    // chosen. The token comes first because the other tests read members.
    if (!alive || !m_pushRequest.isCurrent(request) || m_selectedId != entry.id)
        co_return;
    m_loadingFiles = false;
    m_files = std::move(files);
    refresh();
    if (!m_files.isEmpty()) {
        // Opens the first file at once, so the diff column is filled without another click.
        auto selecting = selectFile(m_files.first());
        co_await selecting;
    }
}

QCoro::Task<void> CloudSyncHistoryPane::selectFile(CloudPushFileChangeView change)
{
    // Skips only if the diff is there. If the same file is still loading, a new request is made
    // and the older answer is dropped.
    if (change.path == m_selectedPath && m_diff)
        co_return;
    m_selectedPath = change.path;
    refresh();
    auto loading = loadDiff(change);
    co_await loading;
}

QCoro::Task<void> CloudSyncHistoryPane::loadDiff(CloudPushFileChangeView change)
{
    if (!m_selectedId)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Copied, since m_selectedId can change while the diff is loading.
    const QString commitId = *m_selectedId;
    const quint64 request = m_diffRequest.next();
    m_loadingDiff = true;
    m_diff.reset();
    refresh();
    auto loading = m_controllers->git().versions().diffForCommitPath(change.path, commitId);
    CloudPushFileDiffResult result = co_await loading;
    // The number catches a newer request or a change of version. The path test catches a selection
    // that was cleared without a new load, as focusVersionHistoryColumn() does.
    if (!alive || !m_diffRequest.isCurrent(request) || m_selectedPath != change.path)
        co_return;
    m_loadingDiff = false;
    m_diff = std::move(result);
    refresh();
}

QCoro::Task<void> CloudSyncHistoryPane::undoPush(CloudPushHistorySummary entry)
{
    if (undoRunning())
        co_return;
    const QList<GitLogEntry>& log = m_controllers->git().log();
    // Only the newest save can be undone, and only if an older one remains. The log is checked
    // again here because the row clicked may have been drawn before the log changed.
    if (log.size() <= 1 || log.first().sha != entry.id)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Undo this save?");
    // What undo does: the files go back for every member, and editor edits
    // not yet written go with them.
    options.message = QStringLiteral("This will undo the save from %1 and restore project files to how they were before "
                                     "it, for everyone on this project. Unsaved edits in the editor are discarded.")
                          .arg(formatProjectCloudLastSynced(entry.savedAt));
    options.confirmLabel = QStringLiteral("Undo save");
    options.tone = OrvaneDialogTone::Destructive;
    options.barrierDismissible = true;
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    // The tab may have been left or closed while the question was open; then nothing is undone.
    if (!confirmed || !alive || !isVisible())
        co_return;
    // From here until the reset, this id makes undoRunning() true, labels the row "Undoing",
    // blocks the mouse and makes selectPush() return at once.
    m_undoingId = entry.id;
    refresh();
    auto undoing = m_controllers->git().undoLatestSave(entry.id);
    const std::optional<QString> failure = co_await undoing;
    if (!alive || !isVisible())
        co_return;
    // Has to be cleared before selectPush() below, which does nothing while an undo is marked as
    // running.
    m_undoingId.reset();
    refresh();
    if (failure) {
        cloudSyncShowSnack(this, *failure);
        co_return;
    }
    const QList<CloudPushHistorySummary> entries = summaries();
    // The undone version is gone, so the view moves to the newest one left. If none is left, the
    // selection and all that hangs on it are cleared.
    if (!entries.isEmpty()) {
        auto selecting = selectPush(entries.first());
        co_await selecting;
        // selectPush() waits for two loads, during which the pane can be destroyed, so the token
        // is tested once more before the pane is used as context for the snack bar.
        if (!alive)
            co_return;
    } else {
        m_selectedId.reset();
        m_files.clear();
        m_selectedPath.reset();
        m_diff.reset();
        refresh();
    }
    // Built here instead of through cloudSyncShowSnack() because that helper does not set a
    // duration.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(this)) {
        OrvaneSnackBar bar;
        bar.content = QStringLiteral("Save undone");
        bar.duration = std::chrono::seconds(4);
        messenger->showSnackBar(bar);
    }
}

void CloudSyncHistoryPane::focusVersionHistoryColumn()
{
    if (m_selectedPath) {
        // Clearing the path takes the highlight off the file and returns the diff pane to its
        // hint. Entering the files column again then starts at the first file.
        m_selectedPath.reset();
        refresh();
    }
    m_versions->setFocus(Qt::OtherFocusReason);
}

void CloudSyncHistoryPane::enterChangedFilesColumnFromHistory()
{
    m_filesPane->setFocus(Qt::OtherFocusReason);
    // Keeps a file that is already selected and otherwise takes the first one. While the files are
    // still loading the list is empty and only the focus moves; selectPush() picks the first file
    // when they arrive.
    if (!m_selectedPath && !m_files.isEmpty())
        GuardedScope::start(selectFile(m_files.first()));
}
