/*
 * Draws file and folder icons as vector shapes, with a resolver choosing the kind, colour and
 * badge from the name or path. Glyph shapes are written in fractions of a box, so one description
 * serves every edge length. A file kind is either lettered, a faded page with a short label over
 * it, or has a shape of its own, with the plain page as the fallback. The two widgets only hold
 * the state and hand their paint events to the shared painting functions, which save and restore
 * the caller's painter.
 */
#include "widgets/common/ide/ide_file_icon.h"

#include "infra/theme_helper/theme_helper.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Maps fractions of the box to painter coordinates: with a 16 px box at the origin, at(0.25, 0.5)
// is (4, 8).
struct Canvas {
    QRectF box;
    double x(double fraction) const { return box.left() + fraction * box.width(); }
    double y(double fraction) const { return box.top() + fraction * box.height(); }
    QPointF at(double fx, double fy) const { return {x(fx), y(fy)}; }
    // Measures against the width alone and serves pen widths and radii too; a height has to be
    // taken from box.height() instead.
    double w(double fraction) const { return fraction * box.width(); }
    QPointF centre() const { return box.center(); }
};

QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    return pen;
}

// Clears the brush so that one left by earlier drawing does not fill the shape. The pen and brush
// stay changed afterwards, so callers save and restore the painter around it.
void strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void paintGenericPage(QPainter& painter, const Canvas& c, const QColor& color)
{
    QPainterPath page;
    page.moveTo(c.at(0.22, 0.12));
    page.lineTo(c.at(0.58, 0.12));
    page.lineTo(c.at(0.78, 0.32));
    page.lineTo(c.at(0.78, 0.88));
    page.lineTo(c.at(0.22, 0.88));
    page.closeSubpath();
    // The folded corner is a second, open subpath: its two lines complete the triangle with the
    // slanted edge already drawn.
    page.moveTo(c.at(0.58, 0.12));
    page.lineTo(c.at(0.58, 0.32));
    page.lineTo(c.at(0.78, 0.32));
    strokePath(painter, page, strokePen(color, c.w(0.075), Qt::FlatCap, Qt::RoundJoin));
}

void paintFolderOutline(QPainter& painter, const Canvas& c, const QColor& color, bool expanded)
{
    QPainterPath path;
    if (!expanded) {
        path.moveTo(c.at(0.12, 0.38));
        path.lineTo(c.at(0.12, 0.82));
        // Each rounded corner is a quadratic curve whose control point is the sharp corner it
        // replaces.
        path.quadTo(c.at(0.12, 0.90), c.at(0.20, 0.90));
        path.lineTo(c.at(0.80, 0.90));
        path.quadTo(c.at(0.88, 0.90), c.at(0.88, 0.82));
        path.lineTo(c.at(0.88, 0.38));
        path.lineTo(c.at(0.58, 0.38));
        path.lineTo(c.at(0.50, 0.24));
        path.quadTo(c.at(0.48, 0.18), c.at(0.42, 0.18));
        path.lineTo(c.at(0.18, 0.18));
        path.quadTo(c.at(0.12, 0.18), c.at(0.12, 0.24));
        path.closeSubpath();
    } else {
        path.moveTo(c.at(0.10, 0.34));
        path.lineTo(c.at(0.10, 0.80));
        path.quadTo(c.at(0.10, 0.88), c.at(0.18, 0.88));
        path.lineTo(c.at(0.82, 0.88));
        path.quadTo(c.at(0.90, 0.88), c.at(0.90, 0.80));
        path.lineTo(c.at(0.90, 0.34));
        path.lineTo(c.at(0.56, 0.34));
        path.lineTo(c.at(0.48, 0.20));
        path.quadTo(c.at(0.46, 0.14), c.at(0.40, 0.14));
        path.lineTo(c.at(0.16, 0.14));
        path.quadTo(c.at(0.10, 0.14), c.at(0.10, 0.20));
        path.closeSubpath();
        // The front flap of the open folder narrows from 0.80 of the width at the top to 0.56 at
        // the base, where it meets the back's bottom edge.
        path.moveTo(c.at(0.10, 0.52));
        path.lineTo(c.at(0.90, 0.52));
        path.lineTo(c.at(0.78, 0.88));
        path.lineTo(c.at(0.22, 0.88));
        path.closeSubpath();
    }
    strokePath(painter, path, strokePen(color, c.w(0.075), Qt::RoundCap, Qt::RoundJoin));
}

// Qt's pixel sizes are whole numbers; fractional sizes (4.94 at edge 13) are
// drawn at 100 px and scaled down.
void drawCentredLabel(QPainter& painter, const QRectF& box, const QString& label, double fontSize, const QColor& color)
{
    constexpr double drawnSize = 100.0;
    QFont font = painter.font();
    font.setPixelSize(int(drawnSize));
    font.setWeight(QFont::Bold);
    // Keeps the label's font, pen and transform from reaching whatever the caller draws next.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const double scale = fontSize / drawnSize;
    painter.translate(box.center());
    painter.scale(scale, scale);
    // The painter is now scaled about the box's centre, so the box is enlarged by the inverse to
    // cover the same area. With an edge of 13 and a font size of 4.94 the scale is 0.0494 and the
    // rectangle is about 263 units wide.
    const QRectF unscaled(-box.width() / (2 * scale), -box.height() / (2 * scale), box.width() / scale,
                          box.height() / scale);
    painter.drawText(unscaled, Qt::AlignCenter, label);
    painter.restore();
}

// The page goes first and at 55 % alpha, so that the label in the full colour stays readable where
// it crosses the outline.
void paintLettered(QPainter& painter, const Canvas& c, const QColor& color, const QString& label, double fontSize)
{
    QColor faded = color;
    faded.setAlphaF(0.55);
    paintGenericPage(painter, c, faded);
    drawCentredLabel(painter, c.box, label, fontSize, color);
}

} // namespace

// An empty result also tells paintFileGlyph that the kind is not lettered. A kind given a label
// here is therefore drawn as a lettered page and does not reach the shapes there.
QString IdeIconPainting::letteredLabel(IdeFileIconKind kind)
{
    switch (kind) {
    case IdeFileIconKind::yaml:
        return QStringLiteral("Y");
    case IdeFileIconKind::html:
        return QStringLiteral("<>");
    case IdeFileIconKind::css:
        return QStringLiteral("#");
    case IdeFileIconKind::kotlin:
        return QStringLiteral("K");
    case IdeFileIconKind::swift:
        return QStringLiteral("S");
    case IdeFileIconKind::typescript:
        return QStringLiteral("TS");
    case IdeFileIconKind::javascript:
        return QStringLiteral("JS");
    case IdeFileIconKind::report:
        return QStringLiteral("R");
    default:
        return {};
    }
}

// Two-character labels get a smaller font so that they fit the same page: at an edge of 13, "TS"
// is 4.94, "<>" is 5.46 and a single character is 6.76.
double IdeIconPainting::letteredFontSize(IdeFileIconKind kind, double edge)
{
    switch (kind) {
    case IdeFileIconKind::html:
        return 0.42 * edge;
    case IdeFileIconKind::typescript:
    case IdeFileIconKind::javascript:
        return 0.38 * edge;
    default:
        return 0.52 * edge;
    }
}

void IdeIconPainting::paintFileGlyph(QPainter& painter, const QRectF& box, const IdeFileIconSpec& spec)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Canvas c{box};
    const QColor color = spec.color.toQColor();
    const QString label = letteredLabel(spec.kind);
    if (!label.isEmpty()) {
        paintLettered(painter, c, color, label, letteredFontSize(spec.kind, box.width()));
        // This early return needs its own restore to balance the save above.
        painter.restore();
        return;
    }
    QPainterPath path;
    // The cases share one empty path, and each strokes it with its own pen before leaving the
    // switch.
    switch (spec.kind) {
    case IdeFileIconKind::dart: {
        const QPointF m = c.centre();
        // Half the diagonal of the diamond, which is centred in the box.
        const double r = c.w(0.34);
        path.moveTo(m.x(), m.y() - r);
        path.lineTo(m.x() + r, m.y());
        path.lineTo(m.x(), m.y() + r);
        path.lineTo(m.x() - r, m.y());
        path.closeSubpath();
        strokePath(painter, path, strokePen(color, c.w(0.09), Qt::FlatCap, Qt::RoundJoin));
        break;
    }
    case IdeFileIconKind::json:
        path.moveTo(c.at(0.42, 0.18));
        path.quadTo(c.at(0.18, 0.18), c.at(0.18, 0.38));
        // The curve runs out to the brace's tip and the next one returns from it; the right brace
        // mirrors the left about x = 0.50.
        path.quadTo(c.at(0.18, 0.50), c.at(0.08, 0.50));
        path.quadTo(c.at(0.18, 0.50), c.at(0.18, 0.62));
        path.quadTo(c.at(0.18, 0.82), c.at(0.42, 0.82));
        path.moveTo(c.at(0.58, 0.18));
        path.quadTo(c.at(0.82, 0.18), c.at(0.82, 0.38));
        path.quadTo(c.at(0.82, 0.50), c.at(0.92, 0.50));
        path.quadTo(c.at(0.82, 0.50), c.at(0.82, 0.62));
        path.quadTo(c.at(0.82, 0.82), c.at(0.58, 0.82));
        strokePath(painter, path, strokePen(color, c.w(0.08), Qt::RoundCap));
        break;
    case IdeFileIconKind::markdown: {
        QPainterPath page;
        page.addRoundedRect(QRectF(c.at(0.18, 0.12), QSizeF(c.w(0.64), 0.76 * box.height())), c.w(0.06), c.w(0.06));
        strokePath(painter, page, strokePen(color, c.w(0.075), Qt::RoundCap));
        path.moveTo(c.at(0.30, 0.72));
        path.lineTo(c.at(0.30, 0.42));
        path.lineTo(c.at(0.50, 0.58));
        path.lineTo(c.at(0.70, 0.42));
        path.lineTo(c.at(0.70, 0.72));
        strokePath(painter, path, strokePen(color, c.w(0.08), Qt::RoundCap));
        break;
    }
    case IdeFileIconKind::diagram:
        for (const QPointF centre : {c.at(0.50, 0.24), c.at(0.24, 0.72), c.at(0.76, 0.72)})
            path.addEllipse(centre, c.w(0.10), c.w(0.10));
        // The links start at the bottom of the upper circle (0.24 + 0.10) and end about 0.09 from
        // the lower centres, just inside their 0.10 radius, so no gap shows.
        path.moveTo(c.at(0.50, 0.34));
        path.lineTo(c.at(0.28, 0.64));
        path.moveTo(c.at(0.50, 0.34));
        path.lineTo(c.at(0.72, 0.64));
        strokePath(painter, path, strokePen(color, c.w(0.075), Qt::RoundCap));
        break;
    case IdeFileIconKind::gitignore: {
        const QPointF m = c.centre();
        path.addEllipse(m, c.w(0.34), c.w(0.34));
        // The ends of the slash lie 0.221 x 1.414 = 0.31 from the centre, within the ring's
        // stroke, which spans 0.30 to 0.38 of the width.
        path.moveTo(m.x() - c.w(0.221), m.y() - c.w(0.221));
        path.lineTo(m.x() + c.w(0.221), m.y() + c.w(0.221));
        strokePath(painter, path, strokePen(color, c.w(0.08)));
        break;
    }
    case IdeFileIconKind::image:
        path.addRoundedRect(QRectF(c.at(0.12, 0.20), QSizeF(c.w(0.76), 0.62 * box.height())), c.w(0.08), c.w(0.08));
        path.addEllipse(c.at(0.34, 0.38), c.w(0.07), c.w(0.07));
        path.moveTo(c.at(0.18, 0.72));
        path.lineTo(c.at(0.42, 0.50));
        path.lineTo(c.at(0.58, 0.62));
        path.lineTo(c.at(0.82, 0.42));
        path.lineTo(c.at(0.82, 0.72));
        path.closeSubpath();
        strokePath(painter, path, strokePen(color, c.w(0.075)));
        break;
    case IdeFileIconKind::video: {
        path.addRoundedRect(QRectF(c.at(0.10, 0.24), QSizeF(c.w(0.80), 0.52 * box.height())), c.w(0.06), c.w(0.06));
        strokePath(painter, path, strokePen(color, c.w(0.075), Qt::FlatCap, Qt::RoundJoin));
        // The triangle has its own path because it is filled without an outline, whereas the frame
        // is only stroked.
        QPainterPath play;
        play.moveTo(c.at(0.42, 0.36));
        play.lineTo(c.at(0.62, 0.50));
        play.lineTo(c.at(0.42, 0.64));
        play.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(play);
        break;
    }
    case IdeFileIconKind::audio: {
        path.moveTo(c.at(0.34, 0.78));
        path.lineTo(c.at(0.34, 0.22));
        path.lineTo(c.at(0.56, 0.34));
        path.lineTo(c.at(0.56, 0.66));
        // The arcs run from -0.8 to 0.8 radians, about 45.8 degrees either side of the rightward
        // axis. Both the start and the sweep are negated below, so they begin at the upper right
        // and pass clockwise to the lower right.
        constexpr double startDeg = -0.8 * 180.0 / M_PI;
        constexpr double sweepDeg = 1.6 * 180.0 / M_PI;
        // Qt's angles run counter-clockwise; the canvas's run clockwise.
        const QRectF inner(c.at(0.52, 0.38), QSizeF(c.w(0.30), 0.24 * box.height()));
        const QRectF outer(c.at(0.60, 0.32), QSizeF(c.w(0.34), 0.36 * box.height()));
        // Without this move, arcTo would join the arc to the end of the previous shape with a
        // straight line.
        path.arcMoveTo(inner, -startDeg);
        path.arcTo(inner, -startDeg, -sweepDeg);
        path.arcMoveTo(outer, -startDeg);
        path.arcTo(outer, -startDeg, -sweepDeg);
        strokePath(painter, path, strokePen(color, c.w(0.075), Qt::RoundCap));
        break;
    }
    // Kinds with neither a label nor a shape above get the plain page at full colour.
    default:
        paintGenericPage(painter, c, color);
        break;
    }
    painter.restore();
}

void IdeIconPainting::paintFile(QPainter& painter, const QRectF& box, const QString& fileName, bool selected)
{
    paintFileGlyph(painter, box, IdeResourceIconResolver::fileSpec(fileName, selected));
}

void IdeIconPainting::paintFolder(QPainter& painter, const QPointF& topLeft, const QString& name, const QString& path,
                                  bool expanded)
{
    const IdeFolderIconSpec spec = IdeResourceIconResolver::folderSpec(name, path);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Only the position comes from the caller; the edge is fixed.
    const QRectF box(topLeft, QSizeF(folderBoxEdge, folderBoxEdge));
    paintFolderOutline(painter, Canvas{box}, spec.color.toQColor(), expanded);
    if (spec.badge) {
        const QColor badgeColor = IdeResourceIconResolver::badgeColor(*spec.badge).toQColor();
        // The badge circle reaches 1 px past the box's right and bottom edges, before its outline
        // is counted. It is drawn after the folder, so its surface fill hides the part of the
        // outline beneath it.
        const QRectF badge(box.right() + 1.0 - badgeDiameter, box.bottom() + 1.0 - badgeDiameter, badgeDiameter,
                           badgeDiameter);
        painter.setPen(QPen(badgeColor, 1.0));
        painter.setBrush(ThemeHelper::surface.toQColor());
        painter.drawEllipse(badge);
        drawCentredLabel(painter, badge, IdeResourceIconResolver::badgeCharacter(*spec.badge), 0.72 * badgeDiameter,
                         badgeColor);
    }
    painter.restore();
}

IdeFileIcon::IdeFileIcon(const QString& fileName, bool selected, double edge, QWidget* parent)
    : QWidget(parent), m_fileName(fileName), m_selected(selected), m_edge(edge)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size comes from m_edge, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

void IdeFileIcon::setFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    update();
}

void IdeFileIcon::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    // Must run before m_selected changes, since spec() reads the old value. When both states
    // resolve to an equal spec the new state is stored without a repaint.
    const bool recolours = !(IdeResourceIconResolver::fileSpec(m_fileName, selected) == spec());
    m_selected = selected;
    if (recolours)
        update();
}

IdeFileIconSpec IdeFileIcon::spec() const
{
    return IdeResourceIconResolver::fileSpec(m_fileName, m_selected);
}

QSize IdeFileIcon::sizeHint() const
{
    // A fractional edge is rounded up so the glyph is not cut off: 13.5 takes a 14 px widget,
    // while painting still uses 13.5.
    const int edge = qCeil(m_edge);
    return {edge, edge};
}

void IdeFileIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    IdeIconPainting::paintFile(painter, QRectF(0, 0, m_edge, m_edge), m_fileName, m_selected);
}

IdeFolderIcon::IdeFolderIcon(const QString& name, const QString& path, bool expanded, QWidget* parent)
    : QWidget(parent), m_name(name), m_path(path), m_expanded(expanded)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void IdeFolderIcon::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // The state only picks the outline's shape, so a repaint is enough and the size stays as it
    // is.
    m_expanded = expanded;
    update();
}

void IdeFolderIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    IdeIconPainting::paintFolder(painter, QPointF(0, 0), m_name, m_path, m_expanded);
}
