/*
 * Shows the state of the codebase index as a small ring-and-percent chip, and as a panel that a
 * click on the chip opens in a modal route. Both take a fresh snapshot from the same source
 * whenever it emits changed, and share the colour rules in AiCodebaseIndexTexts. The chip repaints
 * from its cached snapshot, while the panel throws its content away and builds it anew. The
 * panel's switches and buttons just call the source; what they show changes when the source
 * reports back and the panel is rebuilt.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_codebase_index_widgets.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/clock/app_clock.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr LabelLook codebaseIndexLabelLook{.font = LabelLook::Font::themeFamily};

// A progress bar 6 px high in the state colour over its 20 % track.
class ProgressLine : public QWidget {
public:
    // The value is a fraction, not a percentage: 45 percent comes in as 0.45.
    ProgressLine(double value, PaletteColor colour, QWidget* parent) : QWidget(parent), m_value(value), m_colour(colour)
    {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour.at(0.2).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        painter.setBrush(m_colour.toQColor());
        // Clamping keeps the fill inside the track for values outside 0 to 1. On a 200 px wide
        // bar, 0.45 fills 90 px.
        painter.drawRoundedRect(QRectF(0, 0, width() * std::clamp(m_value, 0.0, 1.0), height()), 3, 3);
    }

private:
    double m_value;
    PaletteColor m_colour;
};

// A title and subtitle with an Off/On switch at the right.
class ToggleRow : public QWidget {
public:
    ToggleRow(const QString& title, const QString& subtitle, bool value, std::function<void(bool)> onChanged,
              QWidget* parent)
        : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(title, 12, 600, OrvanePalette::text, this, codebaseIndexLabelLook));
        auto* sub = kitLabel(subtitle, 11, 400, OrvanePalette::textMuted, this, codebaseIndexLabelLook);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // Keeps the texts clear of the switch, which is painted and so unknown to the layout: 36
        // px of track plus a gap of 8.
        row->addSpacing(44);
        setCursor(Qt::PointingHandCursor);
        setObjectName(title);
    }
    // Reports the opposite of the value shown but leaves m_value alone. The switch moves when the
    // panel is rebuilt with a new row from the source's state.
    void click()
    {
        if (m_onChanged)
            m_onChanged(!m_value);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            click();
        // Accepting the event keeps the release from travelling on to the parent widget.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(width() - 36, (height() - 20) / 2.0, 36, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush((m_value ? OrvanePalette::primary : OrvanePalette::hoverFill).toQColor());
        painter.drawRoundedRect(track, 10, 10);
        painter.setBrush(OrvanePalette::text.toQColor());
        // The knob is 14 px wide with a 3 px margin, hence 17 from the right edge when on.
        // Measured from the track's left edge it starts at 19 when on and at 3 when off.
        painter.drawEllipse(QRectF(m_value ? track.right() - 17 : track.left() + 3, track.top() + 3, 14, 14));
    }

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
};

} // namespace

// The label and the button are made with the given parent, but the returned layout has no owner
// yet, so the caller must add it to a layout. An empty onClose is allowed and makes the button do
// nothing.
QHBoxLayout* aiHeaderPanelTitleRow(const QString& title, std::function<void()> onClose, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(kitLabel(title, 14, 600, OrvanePalette::text, parent, codebaseIndexLabelLook), 1);
    auto* close = new QToolButton(parent);
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, OrvanePalette::textMuted.toQColor()));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, close, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    row->addWidget(close);
    return row;
}

// Completion is tested before the phase, so at 100 percent the success colour wins whatever the
// phase is. Below that, idle and ready share the muted colour.
PaletteColor AiCodebaseIndexTexts::stateColor(CodebaseIndexPhase phase, int percent)
{
    if (percent >= 100)
        return OrvanePalette::success;
    switch (phase) {
    case CodebaseIndexPhase::indexing:
        return OrvanePalette::secondary;
    case CodebaseIndexPhase::error:
        return OrvanePalette::danger;
    case CodebaseIndexPhase::idle:
    case CodebaseIndexPhase::ready:
        break;
    }
    return OrvanePalette::textMuted;
}

// With no symbols the second part is left out: 12 files and 0 symbols give "12 files", while 12
// and 340 give "12 files · 340 symbols".
QString AiCodebaseIndexTexts::readyLabel(int files, int symbols)
{
    if (symbols < 1)
        return QString::number(files) + QStringLiteral(" files");
    return QString::number(files) + QString::fromUtf8(" files \u00B7 ") + QString::number(symbols)
           + QStringLiteral(" symbols");
}

// Whole minutes and hours are rounded down: 59 seconds reads "just now", 3599 seconds "59m ago"
// and 5400 seconds "1h ago". Hours are the largest unit, so two days read "48h ago". A sync time
// later than now gives a negative difference and also reads "just now".
QString AiCodebaseIndexTexts::formatSynced(const QDateTime& lastSync, const QDateTime& now)
{
    const qint64 seconds = lastSync.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Synced just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("Synced ") + QString::number(minutes) + QStringLiteral("m ago");
    return QStringLiteral("Synced ") + QString::number(minutes / 60) + QStringLiteral("h ago");
}

// An error without a message, or with an empty one, still gets a readable line. While indexing,
// the source's own label is passed through; idle and ready show the counts.
QString AiCodebaseIndexTexts::statusLine(const AiCodebaseIndexState& state)
{
    if (state.phase == CodebaseIndexPhase::error)
        return state.errorMessage && !state.errorMessage->isEmpty() ? *state.errorMessage
                                                                   : QStringLiteral("Indexing failed");
    if (state.phase == CodebaseIndexPhase::indexing)
        return state.statusLabel;
    return readyLabel(state.fileCount, state.symbolCount);
}

// --- Chip --------------------------------------------------------------------------

AiCodebaseIndexChip::AiCodebaseIndexChip(AiCodebaseIndexSource& source, QWidget* parent)
    : QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("ai_codebase_index_chip"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(24);
    connect(&source, &AiCodebaseIndexSource::changed, this, &AiCodebaseIndexChip::refresh);
    // The signal reports later changes only, so the first state has to be read here.
    refresh();
}

void AiCodebaseIndexChip::refresh()
{
    m_state = m_source.indexState();
    setToolTip(QString::fromUtf8("Codebase index \u2014 ") + m_state.statusLabel + QLatin1Char('\n')
               + m_state.runtimeVersionLabel);
    // The width depends on the text, so going from 9% to 10% needs a new layout pass as well as a
    // repaint.
    updateGeometry();
    update();
}

QString AiCodebaseIndexChip::text() const
{
    return QString::number(m_state.percentComplete) + QLatin1Char('%');
}

QSize AiCodebaseIndexChip::sizeHint() const
{
    QFont small(ThemeHelper::fontFamily);
    small.setPixelSize(11);
    // Must stay in step with paintEvent: left margin 4, ring 12 and gap 4 put the text at x = 20,
    // with 4 px left after it.
    return {4 + 12 + 4 + QFontMetrics(small).horizontalAdvance(text()) + 4, 24};
}

void AiCodebaseIndexChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaletteColor colour = AiCodebaseIndexTexts::stateColor(m_state.phase, m_state.percentComplete);
    // A pen is centred on the outline it draws, so the 3 px stroke reaches 1.5 px beyond this
    // rectangle. Insetting by 1.5 makes the 9 px ring cover exactly its 12 px slot.
    const QRectF ring(4 + 1.5, (height() - 12) / 2.0 + 1.5, 9, 9);
    painter.setPen(QPen(colour.at(0.2).toQColor(), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour.toQColor(), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive. The negative
    // span therefore runs clockwise from the top, which is 90 * 16. At 25 percent the span is
    // -1440, a quarter turn.
    const int span = int(std::lround(-360.0 * 16 * std::clamp(m_state.percentComplete / 100.0, 0.0, 1.0)));
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);
    QFont small(ThemeHelper::fontFamily);
    small.setPixelSize(11);
    small.setWeight(QFont::Medium);
    painter.setFont(small);
    painter.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void AiCodebaseIndexChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed widget also receives a release that happens outside it, so the position test
    // lets the user cancel by dragging off the chip.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        GuardedScope::start(openPanel());
    event->accept();
}

QCoro::Task<void> AiCodebaseIndexChip::openPanel()
{
    // The builder captures this pointer rather than the chip, and no member is read after the
    // await below, so the panel depends on the source and not on the chip.
    AiCodebaseIndexSource* source = &m_source;
    QWidget* window = this->window();
    // At the top right of the window, 88 px from the top and 16 from the right.
    const OrvaneModalRoute::Placement placement = [](const QSize& overlay, QWidget* content) {
        const QSize size = content->sizeHint();
        // Tall content is cut to the room between the 88 px above and 16 px below: a 600 px high
        // overlay leaves at most 496. In a very small window the height stops at 0.
        const int height = std::min(size.height(), std::max(0, overlay.height() - 88 - 16));
        // A 360 px wide panel in a 1200 px overlay starts at x = 824. If the overlay is too
        // narrow, x stops at 0 and the panel begins at the left edge.
        return QRect(std::max(0, overlay.width() - 16 - size.width()), 88, size.width(), height);
    };
    const auto build = [source](OrvaneModalRoute& route) -> QWidget* {
        // The close callback is stored in the panel and may run when the route is already gone or
        // popped. The guard covers the first case and isOpen() the second, so the route is not
        // popped twice.
        const QPointer<OrvaneModalRoute> guard(&route);
        auto* panel = new AiCodebaseIndexPanel(*source, [guard] {
            if (guard && guard->isOpen())
                guard->pop();
        });
        return new OrvanePopupPanel(panel, AiCodebaseIndexPanel::panelWidth, 12.0, 10.0);
    };
    OrvaneModalRoute* route = openAppDialog(window, build, AppDialogOptions{}, placement);
    // Without a route there is no result to wait for, so the task ends here.
    if (!route)
        co_return;
    auto closing = OrvaneModalRoute::popResult(route);
    co_await closing;
}

// --- Panel -------------------------------------------------------------------------

AiCodebaseIndexPanel::AiCodebaseIndexPanel(AiCodebaseIndexSource& source, std::function<void()> onClose,
                                           QWidget* parent)
    : QWidget(parent), m_source(source), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("ai_codebase_index_panel"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Queued because a change may be emitted while one of the panel's own switches or buttons is
    // still handling its click. The rebuild, which discards those controls, then waits for a later
    // turn of the event loop.
    connect(&source, &AiCodebaseIndexSource::changed, this, &AiCodebaseIndexPanel::rebuild, Qt::QueuedConnection);
    rebuild();
}

// Searches the current content at any depth, but for labels only, so button captions are not
// included. The list is empty when there is no content.
QStringList AiCodebaseIndexPanel::texts() const
{
    QStringList shown;
    if (m_content)
        for (QLabel* label : m_content->findChildren<QLabel*>())
            shown << label->text();
    return shown;
}

void AiCodebaseIndexPanel::rebuild()
{
    if (m_content) {
        // deleteLater() leaves the old content alive until control returns to the event loop.
        // Hiding it now takes it out of the layout's space, so old and new content are not shown
        // one above the other.
        m_content->hide();
        m_content->deleteLater();
    }
    // One snapshot serves the whole rebuild, so the percentage, bar, status and buttons agree with
    // each other.
    const AiCodebaseIndexState state = m_source.indexState();
    const PaletteColor colour = AiCodebaseIndexTexts::stateColor(state.phase, state.percentComplete);
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    column->addLayout(aiHeaderPanelTitleRow(QStringLiteral("Codebase Indexing"),
                                            [this] {
                                                if (m_onClose)
                                                    m_onClose();
                                            },
                                            m_content));
    auto* note = kitLabel(QStringLiteral("Orvane syncs paths and symbol metadata locally. Code stays on disk; use Sync "
                                         "to refresh after changes. Add ignores in .gitignore or .orvaneignore."), 11,
                          400, OrvanePalette::textMuted, m_content, codebaseIndexLabelLook);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(kitLabel(state.runtimeVersionLabel, 11, 400, OrvanePalette::textSecondary, m_content,
                               codebaseIndexLabelLook));
    auto* figures = new QHBoxLayout;
    figures->addWidget(kitLabel(QString::number(state.percentComplete) + QLatin1Char('%'), 13, 600, colour, m_content,
                                codebaseIndexLabelLook));
    figures->addStretch(1);
    // An index with no sync time gets no label here, rather than a made-up age.
    if (state.lastSynced)
        figures->addWidget(kitLabel(AiCodebaseIndexTexts::formatSynced(*state.lastSynced, AppClock::instance().nowUtc()),
                                    11, 400, OrvanePalette::textMuted, m_content, codebaseIndexLabelLook));
    column->addLayout(figures);
    // Dividing by 100.0 keeps the fraction; integer division would leave the bar empty at anything
    // below 100 percent.
    column->addWidget(new ProgressLine(state.percentComplete / 100.0, colour, m_content));
    const PaletteColor statusColour = state.phase == CodebaseIndexPhase::error       ? OrvanePalette::primary
                                      : state.phase == CodebaseIndexPhase::indexing ? colour
                                                                                    : OrvanePalette::textSecondary;
    auto* status = kitLabel(AiCodebaseIndexTexts::statusLine(state), 12, 400, statusColour, m_content,
                            codebaseIndexLabelLook);
    status->setWordWrap(true);
    column->addWidget(status);
    if (state.workspaceRoot) {
        QString name = state.projectName.trimmed();
        // Falls back to the last folder of the root: "/home/me/demo/" gives "demo", because the
        // empty part after the final slash is skipped. A root of just "/" has no parts and is
        // shown as it is.
        if (name.isEmpty()) {
            const QStringList parts = state.workspaceRoot->split(QLatin1Char('/'), Qt::SkipEmptyParts);
            name = parts.isEmpty() ? *state.workspaceRoot : parts.last();
        }
        auto* project = kitLabel(name, 11, 400, OrvanePalette::textSecondary, m_content, codebaseIndexLabelLook);
        QFont mono(QStringLiteral("monospace"));
        mono.setPixelSize(11);
        project->setFont(mono);
        project->setWordWrap(true);
        // Limits the wrapped name to about two lines; with a line spacing of 13 px the limit is 28
        // px, and further lines are cut off.
        project->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
        column->addWidget(project);
    }
    column->addWidget(hairlineDivider(m_content));
    // The switch and button handlers below capture this pointer and go straight to the source,
    // without touching the content that is about to be replaced.
    AiCodebaseIndexSource* source = &m_source;
    column->addWidget(new ToggleRow(QStringLiteral("Index after each change"),
                                    QStringLiteral("Re-sync the workspace index after file saves."), state.autoIndex,
                                    [source](bool on) { source->setAutoIndexEnabled(on); }, m_content));
    column->addWidget(new ToggleRow(QStringLiteral("Ignore files in .gitignore / .orvaneignore"),
                                    QStringLiteral("Honored when indexing the workspace."), state.respectIgnore,
                                    [source](bool on) { source->setRespectIgnoreFiles(on); }, m_content));
    column->addWidget(hairlineDivider(m_content));
    auto* buttons = new QHBoxLayout;
    // While indexing runs, neither a second sync nor a delete can be started from here. The
    // buttons come back with the rebuild that follows the change of phase.
    const bool busy = state.phase == CodebaseIndexPhase::indexing;
    auto* sync = new QPushButton(MaterialIcons::icon(QStringLiteral("sync"), 16, OrvanePalette::primary.toQColor()),
                                 QStringLiteral("Sync"), m_content);
    sync->setEnabled(!busy);
    connect(sync, &QPushButton::clicked, this, [source] { source->sync(); });
    auto* remove = new QPushButton(
        MaterialIcons::icon(QStringLiteral("delete_outline"), 16, OrvanePalette::danger.toQColor()),
        QStringLiteral("Delete Index"), m_content);
    remove->setEnabled(!busy);
    connect(remove, &QPushButton::clicked, this, [source] { source->deleteIndex(); });
    buttons->addWidget(sync, 1);
    buttons->addWidget(remove, 1);
    column->addLayout(buttons);
    // These must be set again on each rebuild, since the previous buttons are deleted along with
    // the old content.
    m_sync = sync;
    m_delete = remove;
}
