/*
 * Shows one component's task as an indicator and up to four texts, all derived from a single
 * OrvaneRuntimeTaskItem. RuntimeTaskProgressRow::setItem() stores the item, passes it to the
 * indicator and recomputes the texts, hiding the labels that come out empty. The indicator keeps
 * its own copy, runs a timer only while there is motion to show, and chooses what to paint from
 * the status. A running item with progress above 0 is treated as measurable in both classes: the
 * ring fills and the percentage replaces other status text.
 */
#include "widgets/popup/runtime_task_progress_row_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/runtime/runtime_component_drivers.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;

QColor readyColour()
{
    return QColor::fromRgba(RuntimeTaskProgressRow::readyGreen);
}
} // namespace

RuntimeTaskCircularIndicator::RuntimeTaskCircularIndicator(QWidget* parent)
    : QWidget(parent)
    , m_spin(new QTimer(this))
{
    setFixedSize(glyphSize, glyphSize);
    m_spin->setInterval(16);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms make a full turn in 45 ticks, about 0.7 seconds. The modulo takes
        // 352 back to 0, so the angle stays below 360.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

QString RuntimeTaskCircularIndicator::iconName(OrvaneRuntimeComponent component)
{
    // There is no default case, so a compiler that checks enum switches can point out a component
    // added later; until it has a case it gets the generic icon below.
    switch (component) {
    case C::nodeJs:
        return QStringLiteral("terminal");
    case C::npm:
        return QStringLiteral("inventory");
    case C::npx:
        return QStringLiteral("code");
    case C::firebaseCli:
        return QStringLiteral("local_fire_department");
    case C::gcloudSdk:
        return QStringLiteral("cloud");
    case C::nextJs:
        return QStringLiteral("web");
    case C::threeJs:
        return QStringLiteral("view_in_ar");
    case C::cursorSidecar:
        return QStringLiteral("smart_toy");
    case C::ripgrep:
        return QStringLiteral("manage_search");
    case C::git:
        return QStringLiteral("account_tree");
    case C::flutterDoctor:
        return QStringLiteral("health_and_safety");
    case C::androidSdk:
        return QStringLiteral("android");
    case C::flutterSdk:
        return QStringLiteral("download");
    }
    return QStringLiteral("extension");
}

void RuntimeTaskCircularIndicator::setItem(const OrvaneRuntimeTaskItem& item)
{
    m_item = item;
    // These are the cases in which paintEvent() draws the turning arc, so the two conditions must
    // change together. Checking spins whatever the progress says.
    const bool spinning = (item.status == S::running && item.progress <= 0) || item.status == S::checking;
    // Starting an active QTimer restarts its interval, so frequent updates could keep putting off
    // the next tick.
    if (spinning && !m_spin->isActive())
        m_spin->start();
    else if (!spinning)
        m_spin->stop();
    update();
}

bool RuntimeTaskCircularIndicator::showsReadyCheck() const
{
    // A ready item without an installed version still gets the check, because an empty optional
    // differs from the skipped marker.
    return m_item && m_item->status == S::ready && m_item->installedVersion != RuntimeComponentDrivers::skippedVersion;
}

void RuntimeTaskCircularIndicator::paintEvent(QPaintEvent*)
{
    if (!m_item)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, glyphSize, glyphSize);
    const QColor accent = ThemeHelper::primary.toQColor();
    switch (m_item->status) {
    case S::ready:
        if (showsReadyCheck())
            MaterialIcons::paint(&painter, box, QStringLiteral("check_circle"), glyphSize, readyColour());
        else
            MaterialIcons::paint(&painter, box, iconName(m_item->component), glyphSize, ThemeHelper::textMuted.toQColor());
        return;
    case S::failed:
        MaterialIcons::paint(&painter, box, QStringLiteral("error_outline"), glyphSize, accent);
        return;
    case S::running:
    case S::checking: {
        QPen pen(accent, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 2-px inset gives a 16-px ring. Half of the 2-px pen falls outside it, so the stroke
        // still fits in the widget.
        const QRectF ring = box.adjusted(2, 2, -2, -2);
        if (m_item->status == S::running && m_item->progress > 0) {
            // The grey track is drawn first, so that the accent arc lies on top of it.
            QPen track(ThemeHelper::outline.toQColor(), 2);
            painter.setPen(track);
            painter.drawEllipse(ring);
            painter.setPen(pen);
            // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The
            // start of 90 * 16 is twelve o'clock and the negative span runs clockwise: progress
            // 0.25 gives -1440, a quarter turn.
            painter.drawArc(ring, 90 * 16, -static_cast<int>(std::clamp(m_item->progress, 0.0, 1.0) * 360 * 16));
        } else {
            // A fixed arc of 270 degrees whose start is negated, so it turns clockwise as m_angle
            // grows.
            painter.drawArc(ring, -m_angle * 16, 270 * 16);
        }
        return;
    }
    case S::pending:
        MaterialIcons::paint(&painter, box, iconName(m_item->component), glyphSize, ThemeHelper::textMuted.toQColor());
        return;
    }
}

RuntimeTaskProgressRow::RuntimeTaskProgressRow(const OrvaneRuntimeTaskItem& item, std::optional<QString> statusOverride,
                                               QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_indicator(new RuntimeTaskCircularIndicator(this))
    , m_name(themedLabel(QString(), {14, 600, ThemeHelper::text}, this))
    , m_version(themedLabel(QString(), {12, 400, ThemeHelper::textMuted}, this))
    , m_trailing(themedLabel(QString(), {12, 500, ThemeHelper::textSecondary}, this))
    , m_detail(themedLabel(QString(), {12, 400, ThemeHelper::textMuted}, this))
{
    m_detail->setWordWrap(true);
    m_name->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_indicator, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_name, 1);
    top->addWidget(m_trailing, 0, Qt::AlignRight);
    column->addLayout(top);
    column->addWidget(m_version);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    // Comes last because it writes to the labels and the indicator created above. Construction and
    // later updates thus share one path.
    setItem(item, std::move(statusOverride));
}

bool RuntimeTaskProgressRow::looksLikeByteDetail(const QString& detail)
{
    // Matches anywhere in the text and in either case: "12.5 MB of 80 MB" and "12mb" match, "2 GB"
    // does not. The expression is static, so it is built once.
    static const QRegularExpression bytes(QStringLiteral("\\d+(\\.\\d+)?\\s*MB"), QRegularExpression::CaseInsensitiveOption);
    return bytes.match(detail).hasMatch();
}

bool RuntimeTaskProgressRow::showsDetail(const OrvaneRuntimeTaskItem& item)
{
    if (!item.detail || item.detail->isEmpty())
        return false;
    // While a task is checking, or running without progress, its detail is hidden unless it names
    // an amount of MB. At progress 0 "Unpacking" is hidden but "12 MB" is shown; pending, ready
    // and failed items show whatever detail they have.
    if ((item.status == S::running && item.progress > 0) || looksLikeByteDetail(*item.detail))
        return true;
    return item.status != S::running && item.status != S::checking;
}

QString RuntimeTaskProgressRow::trailingText() const
{
    // Real progress wins over the override, so a caller's "Checking…" gives way to the percentage
    // as soon as there is one.
    if (m_item.status == S::running && m_item.progress > 0)
        return m_item.percentLabel();
    if (m_override)
        return *m_override;
    return m_item.statusLabel();
}

QString RuntimeTaskProgressRow::detailText() const
{
    return showsDetail(m_item) ? *m_item.detail : QString();
}

QString RuntimeTaskProgressRow::versionText() const
{
    const QString version = m_item.versionLabel();
    // Tests detailText() and not the raw detail: the version line is dropped only when the detail
    // that repeats it is really visible.
    if (version == QLatin1String("Skipped") && detailText().startsWith(version))
        return {};
    return version;
}

void RuntimeTaskProgressRow::setItem(const OrvaneRuntimeTaskItem& item, std::optional<QString> statusOverride)
{
    // Must come before the text functions below, which read m_item and m_override. The override is
    // replaced on each call, so leaving it out drops the previous one.
    m_item = item;
    m_override = std::move(statusOverride);
    m_indicator->setItem(item);
    m_name->setText(OrvaneRuntimeComponents::label(item.component));
    const QString version = versionText();
    m_version->setText(version);
    m_version->setVisible(!version.isEmpty());
    const QString trailing = trailingText();
    m_trailing->setText(trailing);
    m_trailing->setVisible(!trailing.isEmpty());
    const QString detail = detailText();
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}
