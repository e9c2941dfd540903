/*
 * Lists one platform's uploaded installers through the release controller and hands the picked one
 * back to whoever awaited the dialog. The show function at the end builds the dialog widget inside
 * a shell and waits for the route to close; the widget's first show posts the listing, and its
 * result decides which body is built. State lives in the dialog: a new listing state goes through
 * rebuild(), which replaces the tiles, while highlight and saving changes go through refresh(),
 * which only restyles them. Tiles know nothing of the list and report clicks through callbacks
 * that carry the entry's uid. Both coroutines can outlive the widget, so they check a QPointer
 * after each wait.
 */
#include "widgets/app_release/publish_app_release_library_dialog_widget.h"

#include "controller/app_release_controller/controller_app_release.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/app_release/publish_app_release_dialog_widget.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString platformIcon(bool desktop)
{
    return desktop ? QStringLiteral("laptop_chromebook") : QStringLiteral("desktop_windows");
}

// The switch has no default, so a compiler that warns on unhandled enumerators can point out a
// newly added tone. Muted leaves the switch and shares the final return, which also covers a value
// outside the enum.
PaletteColor chipColor(LibraryChipTone tone)
{
    switch (tone) {
    case LibraryChipTone::accent:
        return ThemeHelper::primary;
    case LibraryChipTone::success:
        return OrvanePalette::done;
    case LibraryChipTone::muted:
        break;
    }
    return ThemeHelper::textMuted;
}

// A small labelled chip in its tone's colour on a tint of it.
QLabel* metaChip(const PublishAppReleaseLibraryTileWidget::Chip& chip, QWidget* parent)
{
    auto* label = new QLabel(chip.label, parent);
    // The style sheet selects on this object name, which keeps the border radius and padding off
    // other labels.
    label->setObjectName(QStringLiteral("libraryMetaChip"));
    const PaletteColor color = chipColor(chip.tone);
    // Muted chips are the exception to the tint: they sit on the plain surface colour.
    const PaletteColor fill = chip.tone == LibraryChipTone::muted ? ThemeHelper::surface : color.at(0.16);
    // The two-string arg() fills %1 and %2 in one pass, and the second call then fills %3, so the
    // order of the calls matters.
    label->setStyleSheet(QStringLiteral("QLabel#libraryMetaChip { color: %1; background: %2; border-radius: 4px;"
                                        " padding: 1px 6px; font-size: %3px; font-weight: 600; }")
                             .arg(color.css(), fill.css())
                             .arg(TypeScale::caption));
    return label;
}

// The 40-by-40 square with the platform's icon, in the accent colour when
// its tile is highlighted.
class PlatformBadge final : public QWidget {
public:
    PlatformBadge(bool desktop, QWidget* parent) : QWidget(parent), m_desktop(desktop) { setFixedSize(40, 40); }
    void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const PaletteColor color = m_highlighted ? ThemeHelper::primary : ThemeHelper::textSecondary;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color.at(0.14).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        MaterialIcons::paint(&painter, QRectF(rect()), platformIcon(m_desktop), 22, color.toQColor());
    }

private:
    bool m_desktop;
    bool m_highlighted = false;
};

} // namespace

// --- Tile ------------------------------------------------------------------------

std::optional<QString> PublishAppReleaseLibraryTileWidget::fileKind(const QString& fileName)
{
    // Only the last dot counts: "tool.tar.GZ" gives ".gz". With no dot the index is -1 and with
    // ".env" it is 0, so both give none, as does "tool.", where the dot is the last character.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return std::nullopt;
    return fileName.mid(dot).toLower();
}

// The entry is moved into m_entry, so the body must read m_entry and not the emptied parameter.
// The chips are fixed here; a change of "Latest" or "In use" needs a new tile, which the dialog's
// rebuild() makes.
PublishAppReleaseLibraryTileWidget::PublishAppReleaseLibraryTileWidget(AppReleaseLibraryArtifactModel entry,
                                                                       bool latest, bool inUse, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("libraryTile"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Select ") + m_entry.fileName);
    setAccessibleDescription(QStringLiteral("Double-tap or use Use this build to attach"));
    if (const std::optional<QString> kind = fileKind(m_entry.fileName))
        m_chips.append({*kind, LibraryChipTone::muted});
    if (latest)
        m_chips.append({QStringLiteral("Latest"), LibraryChipTone::accent});
    if (inUse)
        m_chips.append({QStringLiteral("In use"), LibraryChipTone::success});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* badge = new PlatformBadge(m_entry.isMacInstaller(), this);
    // Kept as a plain QWidget pointer because PlatformBadge is local to this source file and the
    // header can't name it; applyLook() casts it back.
    m_badge = badge;
    row->addWidget(badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(kitLabel(titleText(), TypeScale::body, QFont::DemiBold, ThemeHelper::text, this,
                                  SalesUi::labelLook));
    for (const Chip& chip : m_chips)
        titleLine->addWidget(metaChip(chip, this));
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    // Without a version the title already is the file name, so this second line is left out rather
    // than showing the name twice.
    if (!m_entry.version.trimmed().isEmpty())
        column->addWidget(kitLabel(m_entry.fileName, TypeScale::small, QFont::Normal, ThemeHelper::textSecondary, this,
                                   SalesUi::labelLook));
    QLabel* meta = kitLabel(metaText(), TypeScale::small, QFont::Normal, ThemeHelper::textMuted, this,
                            SalesUi::labelLook);
    meta->setWordWrap(true);
    column->addWidget(meta);
    row->addLayout(column, 1);

    m_download = new QPushButton(this);
    m_download->setFlat(true);
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->setToolTip(QStringLiteral("Download from the cloud library"));
    m_download->setAccessibleName(QStringLiteral("Download from the cloud library"));
    // The callback is tested at click time, since the owner sets it only after construction.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_onDownload)
            m_onDownload();
    });
    row->addWidget(m_download, 0, Qt::AlignVCenter);
    m_radio = new QLabel(this);
    row->addWidget(m_radio, 0, Qt::AlignVCenter);
    // These two calls touch the download button, the radio label and the badge, so they must stay
    // after all three have been created.
    setSaving(false, false);
    applyLook();
}

QString PublishAppReleaseLibraryTileWidget::titleText() const
{
    const QString version = m_entry.version.trimmed();
    return version.isEmpty() ? m_entry.fileName : version;
}

// Joins the host, build time, builder and size with middle dots. The time is converted to this
// computer's zone, but its month names and AM/PM stay English whatever the system language is.
QString PublishAppReleaseLibraryTileWidget::metaText() const
{
    QStringList parts{QStringLiteral("Built on ") + AppReleaseLibraryHelper::hostWord(m_entry.hostLabel),
                      QLocale(QLocale::English).toString(m_entry.builtAt.toLocalTime(), QStringLiteral("MMM d, yyyy h:mm AP"))};
    // A blank builder name is skipped, otherwise two separators would stand next to each other.
    if (!m_entry.builtByDisplayName.trimmed().isEmpty())
        parts << m_entry.builtByDisplayName.trimmed();
    parts << AppReleaseLibraryHelper::formatSize(m_entry.sizeBytes);
    return parts.join(QStringLiteral(" · "));
}

void PublishAppReleaseLibraryTileWidget::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    applyLook();
}

// The two flags act separately: `saving` picks this tile's icon, `anySaving` locks its button.
// With three tiles and the second one saving, the second shows the hourglass and all three buttons
// are disabled.
void PublishAppReleaseLibraryTileWidget::setSaving(bool saving, bool anySaving)
{
    m_download->setEnabled(!anySaving);
    m_download->setIcon(MaterialIcons::icon(saving ? QStringLiteral("hourglass_top") : QStringLiteral("download"), 18,
                                            ThemeHelper::textSecondary.toQColor()));
}

void PublishAppReleaseLibraryTileWidget::applyLook()
{
    // The cast is valid because the constructor assigns m_badge once, from a PlatformBadge.
    // Storing any other widget there would make this undefined behaviour.
    static_cast<PlatformBadge*>(m_badge)->setHighlighted(m_highlighted);
    m_radio->setPixmap(MaterialIcons::icon(m_highlighted ? QStringLiteral("radio_button_checked")
                                                         : QStringLiteral("radio_button_unchecked"),
                                           20, (m_highlighted ? ThemeHelper::primary : ThemeHelper::textMuted).toQColor())
                           .pixmap(20, 20));
    update();
}

void PublishAppReleaseLibraryTileWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = m_highlighted ? 2.0 : 1.0;
    // A pen is drawn centred on its path, so the frame is inset by half the width: 1 pixel for the
    // 2-pixel highlighted border, 0.5 for the normal one. Without it the outer half would be
    // clipped at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setBrush((m_highlighted ? ThemeHelper::primary.at(0.10) : ThemeHelper::panel).toQColor());
    painter.setPen(QPen((m_highlighted ? ThemeHelper::primary : ThemeHelper::outline).toQColor(), border));
    painter.drawRoundedRect(frame, 10, 10);
}

// Reacts on the press, not on the release. The base handler still runs on this tile afterwards, so
// the tap callback must not destroy the tile directly; the dialog's highlight() keeps to this by
// restyling instead of rebuilding.
void PublishAppReleaseLibraryTileWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
    QWidget::mousePressEvent(event);
}

// Qt delivers a normal press before the double click, so the tile has already been tapped, and in
// the dialog highlighted, by the time this runs.
void PublishAppReleaseLibraryTileWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onDoubleTap)
        m_onDoubleTap();
    QWidget::mouseDoubleClickEvent(event);
}

// --- Dialog ----------------------------------------------------------------------

QString PublishAppReleaseLibraryDialogWidget::platformWord(bool desktop)
{
    return desktop ? QStringLiteral("Linux") : QStringLiteral("Windows");
}

QString PublishAppReleaseLibraryDialogWidget::dialogTitle(bool desktop)
{
    return platformWord(desktop) + QStringLiteral(" library");
}

// Only prepares the widget; the listing starts on the first show. As m_loading begins as true, the
// rebuild() here puts up the spinner. It has to come last, because it uses m_column and its
// refresh() uses m_use.
PublishAppReleaseLibraryDialogWidget::PublishAppReleaseLibraryDialogWidget(
    ControllerAppRelease& controller, bool desktop, std::optional<QString> entryInUse,
    std::shared_ptr<PublishAppReleaseChoosers> choosers, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_desktop(desktop), m_inUse(std::move(entryInUse)),
      m_choosers(std::move(choosers))
{
    setObjectName(QStringLiteral("publishAppReleaseLibraryDialog"));
    // Lets the dialog itself take keyboard focus, so that Enter can reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_cancel = SalesUi::textButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone(std::nullopt);
    });
    m_use = SalesUi::filledButton(QStringLiteral("Use this build"), this);
    connect(m_use, &QPushButton::clicked, this, [this] { useHighlighted(); });
    rebuild();
}

// The caller places these buttons outside this widget's own column, yet refresh() keeps showing
// and hiding "Use this build" through its pointer.
QList<QWidget*> PublishAppReleaseLibraryDialogWidget::actions() const
{
    return {m_cancel, m_use};
}

// Loading is tested before the entries, because a reload keeps the old list until the new one
// arrives. One Windows entry gives "1 Windows installer · Pick one to attach.", three give "3
// Windows installers · …".
QString PublishAppReleaseLibraryDialogWidget::subtitle() const
{
    if (m_loading)
        return m_desktop ? QStringLiteral("Cloud builds from any Linux PC. Generate uploads here automatically.")
                         : QStringLiteral("Cloud builds from any Windows PC. Generate uploads here automatically.");
    if (m_entries.isEmpty())
        return QStringLiteral("Generate on ") + platformWord(m_desktop) + QStringLiteral(" to upload one automatically.");
    const qsizetype count = m_entries.size();
    return QString::number(count) + QLatin1Char(' ') + platformWord(m_desktop) + QLatin1Char(' ')
        + (count == 1 ? QStringLiteral("installer") : QStringLiteral("installers"))
        + QStringLiteral(" · Pick one to attach.");
}

// A widget can be shown more than once, so m_started limits the automatic listing to the first
// time. The posted call runs later, when the dialog may already be gone, hence the QPointer.
void PublishAppReleaseLibraryDialogWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QPointer<PublishAppReleaseLibraryDialogWidget> self(this);
    GuardedScope::post(this, [self] {
        if (self)
            GuardedScope::start(self->load());
    });
}

// Shows the spinner, waits for the controller's listing, then replaces entries, error and
// highlight together and rebuilds. Both the first show and "Retry" come through here.
QCoro::Task<void> PublishAppReleaseLibraryDialogWidget::load()
{
    // Set here as well, so that a direct call before the widget is shown isn't followed by a
    // second listing from showEvent().
    m_started = true;
    m_loading = true;
    m_error.reset();
    rebuild();
    QPointer<PublishAppReleaseLibraryDialogWidget> self(this);
    auto listing = m_controller->listLibraryArtifacts(m_desktop);
    const ControllerAppRelease::Listing result = co_await listing;
    // The dialog may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_loading = false;
    m_entries = result.artifacts;
    m_error = result.error;
    // The highlight is chosen afresh on each load. With entries a, b, c and b in use, b is
    // highlighted; if the one in use isn't listed, a is. An empty list leaves no highlight, which
    // keeps "Use this build" hidden.
    m_highlighted.reset();
    for (const AppReleaseLibraryArtifactModel& entry : m_entries)
        if (m_inUse && entry.uid == *m_inUse)
            m_highlighted = entry.uid;
    if (!m_highlighted && !m_entries.isEmpty())
        m_highlighted = m_entries.first().uid;
    rebuild();
}

void PublishAppReleaseLibraryDialogWidget::highlight(const QString& entryId)
{
    // An empty optional never equals a string, so the first highlight always passes. A repeat,
    // such as the second step of a double click, ends here.
    if (m_highlighted == entryId)
        return;
    m_highlighted = entryId;
    refresh();
}

// The guards cover Enter and double clicks, which reach this method without the button. The
// highlight holds only a uid, so the full entry is looked up in the current list.
void PublishAppReleaseLibraryDialogWidget::useHighlighted()
{
    if (m_loading || !m_highlighted || !m_onDone)
        return;
    for (const AppReleaseLibraryArtifactModel& entry : m_entries)
        if (entry.uid == *m_highlighted) {
            m_onDone(entry);
            // Leaves the loop at once, since the callback closes the dialog and the list shouldn't
            // be walked any further.
            return;
        }
}

// Asks for a destination, has the controller export the installer there and then shows a notice.
// The id is taken by value because a reference could dangle while the coroutine is suspended. One
// save runs at a time; a further call returns without effect.
QCoro::Task<void> PublishAppReleaseLibraryDialogWidget::save(QString entryId)
{
    if (m_saving || !m_choosers)
        co_return;
    // A copy, not a pointer into m_entries: the list can be replaced while this coroutine waits.
    std::optional<AppReleaseLibraryArtifactModel> entry;
    for (const AppReleaseLibraryArtifactModel& each : m_entries)
        if (each.uid == entryId)
            entry = each;
    if (!entry)
        co_return;
    // Set before the first wait, so that a second click while the save chooser is open is stopped
    // by the guard above.
    m_saving = entryId;
    refresh();
    QPointer<PublishAppReleaseLibraryDialogWidget> self(this);
    // The choosers and the window are held in locals because the notice may be due after this
    // dialog has closed, when its members and window() can't be used.
    std::shared_ptr<PublishAppReleaseChoosers> choosers = m_choosers;
    QPointer<QWidget> noticeContext(window());
    auto picking = choosers->saveInstaller(entry->fileName);
    const std::optional<QString> destination = co_await picking;
    // Closing the dialog while the chooser is open abandons the save before anything is exported.
    if (!self)
        co_return;
    // Cancelling the chooser must clear m_saving, or every download button would stay disabled.
    if (!destination) {
        m_saving.reset();
        refresh();
        co_return;
    }
    auto exporting = m_controller->exportInstaller(entry, *destination);
    const std::optional<QString> message = co_await exporting;
    // From here on, closing the dialog doesn't stop the save: only the button reset depends on the
    // dialog, and the notice needs just the window.
    if (self) {
        m_saving.reset();
        refresh();
    }
    // A message from the controller is shown as it is; without one the notice names the
    // destination.
    if (noticeContext)
        choosers->notify(noticeContext, message.value_or(QStringLiteral("Installer saved to ") + *destination));
}

// Enter on the main block and on the keypad both count. With nothing to use yet, or for another
// key, the event goes to the base class, which lets it travel on to the parent.
void PublishAppReleaseLibraryDialogWidget::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_highlighted && !m_loading) {
        useHighlighted();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Replaces the whole body to suit the state: spinner, error with "Retry", empty notice or tiles.
// Use it when the listing changes; for highlight or saving changes refresh() is enough.
void PublishAppReleaseLibraryDialogWidget::rebuild()
{
    // Deletion is deferred because this can run inside a signal of the old body: "Retry" calls
    // load(), which rebuilds before its first wait, while the button is still handling its click.
    if (m_body)
        m_body->deleteLater();
    // The tiles and the retry button belong to the old body, so these pointers are dropped before
    // refresh() or a caller could use them after its deletion.
    m_tiles.clear();
    m_retry = nullptr;
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Must be tested first: during a reload m_entries still holds the previous listing.
    if (m_loading) {
        column->addWidget(SalesUi::spinner(m_body), 0, Qt::AlignCenter);
    } else if (m_entries.isEmpty() && m_error) {
        // The error branch precedes the plain empty one, so a failed listing isn't presented as a
        // library without installers.
        QLabel* message = kitLabel(*m_error, TypeScale::body, QFont::Medium, ThemeHelper::danger, m_body,
                                   SalesUi::labelLook);
        message->setWordWrap(true);
        column->addWidget(message);
        m_retry = SalesUi::outlinedButton(QStringLiteral("Retry"), QStringLiteral("refresh"), m_body);
        connect(m_retry, &QPushButton::clicked, this, [this] { GuardedScope::start(load()); });
        column->addWidget(m_retry, 0, Qt::AlignLeft);
    } else if (m_entries.isEmpty()) {
        auto* empty = new QWidget(m_body);
        empty->setObjectName(QStringLiteral("libraryEmptyState"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(0, 16, 0, 16);
        emptyColumn->setSpacing(8);
        emptyColumn->addWidget(new SalesIconTile(platformIcon(m_desktop), ThemeHelper::textSecondary, 48, empty), 0,
                               Qt::AlignHCenter);
        emptyColumn->addWidget(kitLabel(QStringLiteral("No ") + platformWord(m_desktop)
                                            + QStringLiteral(" installers yet"), TypeScale::body, QFont::DemiBold,
                                        ThemeHelper::text, empty, SalesUi::labelLook),
                               0, Qt::AlignHCenter);
        QLabel* line = kitLabel(QStringLiteral("Generate on ")
                                    + (m_desktop ? QStringLiteral("a Linux PC") : QStringLiteral("a Windows PC"))
                                    + QStringLiteral(". The installer uploads here automatically — then you can "
                                                     "download it or attach it to a release."), TypeScale::small,
                                QFont::Normal, ThemeHelper::textMuted, empty, SalesUi::labelLook);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(line);
        column->addWidget(empty);
    } else {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const AppReleaseLibraryArtifactModel& entry = m_entries.at(i);
            // "Latest" goes to index 0, which relies on the controller returning the newest entry
            // first; nothing here sorts the list.
            auto* tile = new PublishAppReleaseLibraryTileWidget(entry, i == 0, m_inUse && entry.uid == *m_inUse, m_body);
            // The callbacks capture this copy, as `entry` refers into m_entries and would dangle
            // once a later load replaces the list.
            const QString id = entry.uid;
            tile->setOnTap([this, id] { highlight(id); });
            tile->setOnDoubleTap([this, id] {
                highlight(id);
                useHighlighted();
            });
            tile->setOnDownload([this, id] { GuardedScope::start(save(id)); });
            m_tiles.append(tile);
            column->addWidget(tile);
        }
    }
    m_column->addWidget(m_body);
    refresh();
}

// Brings the existing tiles, the use button and the subtitle in line with the state. As rebuild()
// ends with it, new tiles also pick up a save that is still running.
void PublishAppReleaseLibraryDialogWidget::refresh()
{
    for (PublishAppReleaseLibraryTileWidget* tile : m_tiles) {
        tile->setHighlighted(m_highlighted && tile->entry().uid == *m_highlighted);
        tile->setSaving(m_saving && tile->entry().uid == *m_saving, m_saving.has_value());
    }
    // The same condition that useHighlighted() checks, so the button is hidden whenever a click
    // would do nothing.
    m_use->setVisible(!m_loading && m_highlighted.has_value());
    if (m_onSubtitle)
        m_onSubtitle(subtitle());
}

// Builds the dialog when the route asks for it and returns the choice after it has closed. The
// controller is captured by address and must outlive the dialog.
QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> showPublishAppReleaseLibraryDialog(
    QWidget* context, ControllerAppRelease& controller, bool desktop, std::optional<QString> entryInUse,
    std::shared_ptr<PublishAppReleaseChoosers> choosers)
{
    // Shared between this coroutine and the done callback. It starts empty, so closing the dialog
    // without a choice returns none.
    auto chosen = std::make_shared<std::optional<AppReleaseLibraryArtifactModel>>();
    ControllerAppRelease* target = &controller;
    DialogBuilder builder = [target, desktop, entryInUse, choosers, chosen](OrvaneModalRoute& route) -> QWidget* {
        auto* body = new PublishAppReleaseLibraryDialogWidget(*target, desktop, entryInUse, choosers);
        QPointer<OrvaneModalRoute> open(&route);
        // The choice is stored before the route is popped, because closing is what lets the
        // waiting coroutine read it. The QPointer skips the pop if the route is already gone.
        body->setOnDone([open, chosen](std::optional<AppReleaseLibraryArtifactModel> entry) {
            *chosen = std::move(entry);
            if (open)
                open->pop();
        });
        OrvaneDialogShellConfig config;
        config.title = PublishAppReleaseLibraryDialogWidget::dialogTitle(desktop);
        // The constructor refreshed before any subtitle callback was set, so the first text has to
        // be passed in here.
        config.subtitle = body->subtitle();
        config.icon = platformIcon(desktop);
        config.width = 580;
        config.scrollable = true;
        // Caps the dialog at 76% of the parent's height, for example 760 for 1000; without a
        // parent widget the shell's default limit stays.
        if (QWidget* window = route.parentWidget())
            config.maxHeight = window->height() * 0.76;
        auto* shell = new OrvaneDialogShell(config, body, body->actions());
        // The subtitle follows the listing (loading, empty, the count).
        QPointer<QLabel> subtitle = shell->findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle"));
        // The label is found by its object name. If the shell has none by that name the pointer is
        // null and later subtitle changes are dropped.
        body->setOnSubtitle([subtitle](const QString& text) {
            if (subtitle)
                subtitle->setText(text);
        });
        return shell;
    };
    AppDialogOptions options;
    options.kindKey = desktop ? QStringLiteral("appReleaseLibraryDesktop") : QStringLiteral("appReleaseLibraryWindows");
    auto showing = showOrvaneDialog(context, std::move(builder), options);
    co_await showing;
    co_return *chosen;
}
