#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"

#include "scrivel/scrivel/controller.h"
#include "scrivel/scrivel/scroll.h"
#include "utils/helper/async/event_loop_yield.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

ScrivDiagnosticOverviewRuler::ScrivDiagnosticOverviewRuler(ScrivelController* controller,
                                                           ScrivelScrollController* scrollController, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_scroll(scrollController)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    if (controller) {
        connect(controller, &ScrivelController::diagnosticsChanged, this, [this] { refresh(); });
        connect(controller, &ScrivelController::changed, this, [this] {
            // Line counts move the marks; only repaint when there are any.
            if (!m_marks.isEmpty())
                refresh();
        });
    }
    if (scrollController)
        connect(scrollController, &ScrivelScrollController::scrolled, this, [this] { update(); });
    refresh();
}

qint64 ScrivDiagnosticOverviewRuler::lineCountSafe() const
{
    return m_controller ? std::max<qint64>(m_controller->lineCount(), 1) : 1;
}

void ScrivDiagnosticOverviewRuler::refresh()
{
    m_marks = m_controller ? marksFor(m_controller->diagnostics(), lineCountSafe()) : QList<ScrivOverviewMark>{};
    // Without marks the strip is no target: the editor gets every pointer event.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_marks.isEmpty());
    update();
}

QList<ScrivOverviewMark> ScrivDiagnosticOverviewRuler::marksFor(const QList<LspErrors>& diagnostics,
                                                                qint64 lineCount)
{
    if (lineCount < 1)
        return {};
    std::map<qint64, ScrivOverviewMark> byLine;
    for (const LspErrors& diagnostic : diagnostics) {
        if (diagnostic.severity != 1 && diagnostic.severity != 2)
            continue;
        const qint64 line = std::clamp<qint64>(
            diagnostic.range.value("start").toMap().value("line").toLongLong(), 0, lineCount - 1);
        auto found = byLine.find(line);
        if (found == byLine.end() || diagnostic.severity < found->second.severity)
            byLine[line] = ScrivOverviewMark{line, diagnostic.severity, diagnostic};
    }
    QList<ScrivOverviewMark> marks;
    for (const auto& [line, mark] : byLine)
        marks.append(mark);
    return marks;
}

std::optional<ScrivOverviewMark> ScrivDiagnosticOverviewRuler::markNear(const QList<ScrivOverviewMark>& marks,
                                                                        qint64 lineCount, double y, double height)
{
    if (marks.isEmpty() || height <= 0 || lineCount <= 0)
        return std::nullopt;
    const qint64 target = qint64(std::llround(std::clamp(y / height, 0.0, 1.0) * double(lineCount - 1)));
    const ScrivOverviewMark* nearest = nullptr;
    for (const ScrivOverviewMark& mark : marks) {
        if (!nearest || std::llabs(mark.line - target) < std::llabs(nearest->line - target))
            nearest = &mark;
    }
    const qint64 tolerance = std::max<qint64>(qint64(std::ceil(double(lineCount) * 0.03)), 2);
    if (std::llabs(nearest->line - target) > tolerance)
        return std::nullopt;
    return *nearest;
}

std::optional<ScrivOverviewBand> ScrivDiagnosticOverviewRuler::viewportFraction() const
{
    if (!m_scroll || m_scroll->positions().size() != 1)
        return std::nullopt;
    const double max = ScrivelScrollControllerX::scrivMaxScrollExtent(*m_scroll);
    const double viewport = ScrivelScrollControllerX::scrivViewportDimension(*m_scroll);
    if (max <= 0)
        return ScrivOverviewBand{1.0, 0.0};
    const double extent = std::clamp(viewport / (max + viewport), 0.05, 1.0);
    const double start = std::clamp(ScrivelScrollControllerX::scrivPixels(*m_scroll) / (viewport + max), 0.0, 1.0);
    return ScrivOverviewBand{extent, start};
}

void ScrivDiagnosticOverviewRuler::openMark(const ScrivOverviewMark& mark)
{
    if (!m_controller)
        return;
    ScrivelController& controller = *m_controller;
    try {
        controller.scrollToLine(mark.line, true);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Overview ruler: scroll to line" << mark.line << "failed:" << error.what();
    }
    const qint64 character = mark.diagnostic.range.value("start").toMap().value("character").toLongLong();
    const qint64 length = controller.getLineText(mark.line).size();
    // The caret goes on the diagnostic without scrolling away from the line
    // just centred; the hold ends once that has been laid out.
    controller.viewportHold = true;
    controller.setSelectionSilently(
        TextSelection::collapsed(controller.getLineStartOffset(mark.line) + std::clamp<qint64>(character, 0, length)));
    QPointer<ScrivelController> guard = m_controller;
    runAfterCurrentWork(this, [guard] {
        if (guard)
            guard->viewportHold = false;
    });
}

void ScrivDiagnosticOverviewRuler::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    if (h <= 0 || m_marks.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<ScrivOverviewBand> band = viewportFraction()) {
        const double top = band->start * h;
        const double bandHeight = std::clamp(band->extent * h, 8.0, h);
        QPainterPath path;
        path.addRoundedRect(QRectF(1, top, w - 2, bandHeight), 3, 3);
        painter.fillPath(path, QColor(255, 255, 255, int(std::lround(0.08 * 255))));
    }
    const double lastLine = double(std::max<qint64>(lineCountSafe() - 1, 1));
    for (const ScrivOverviewMark& mark : m_marks) {
        const bool error = mark.severity == 1;
        QPen pen(QColor::fromRgba(error ? kErrorColor : kWarningColor), error ? 2.2 : 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double y = double(mark.line) / lastLine * h;
        painter.drawLine(QPointF(2, y), QPointF(w - 2, y));
    }
}

void ScrivDiagnosticOverviewRuler::mousePressEvent(QMouseEvent* event)
{
    if (const std::optional<ScrivOverviewMark> mark = markNear(m_marks, lineCountSafe(), event->position().y(), height()))
        openMark(*mark);
    event->accept();
}
