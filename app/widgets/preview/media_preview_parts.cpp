/*
 * Supplies the small widgets and helpers that the media previews are assembled from. Positions are
 * computed from the host's current size, so they have to be worked out again after a resize, which
 * Overlaid does in its resize event. SeekBar runs no playback: its owner writes the fractions and
 * calls update(), and a press or drag only reports a fraction through onSeek. The two button
 * functions belong together, since setPlayIcon() reads back what roundButton() stored on the
 * button.
 */
#include "widgets/preview/media_preview_parts.h"

#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace MediaPreviewParts {

QString lastSegment(const QString& relativePath)
{
    const QString path = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no slash lastIndexOf() gives -1, so mid(0) returns the whole text; a path that ends in
    // a slash gives an empty string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void fill(QWidget* widget, QColor background)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

QWidget* centredSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* spinner = new OrvaneSpinner(spinnerSize, box);
    spinner->setStroke(2, 0);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

FileBadge::FileBadge(const QString& relativePath, QWidget* parent) : QLabel(lastSegment(relativePath), parent)
{
    setObjectName(QStringLiteral("mediaFileBadge"));
    QFont font;
    font.setPixelSize(TypeScale::micro);
    setFont(font);
    setContentsMargins(8, 4, 8, 4);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, PreviewThemeRole::mediaChipText.toQColor());
    setPalette(palette);
    // Presses on the badge go to the widget under it, so an image can be dragged from there too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No layout sizes the badge, and place() needs its final height.
    adjustSize();
}

void FileBadge::place()
{
    if (QWidget* host = parentWidget())
        move(badgeInset, host->height() - height() - badgeInset);
    raise();
}

void FileBadge::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PreviewThemeRole::mediaChip.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    // Two painters can't be active on one widget, so this one ends before QLabel opens its own for
    // the text.
    painter.end();
    QLabel::paintEvent(event);
}

void Overlaid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (badge)
        badge->place();
    if (controls) {
        // Sized first, because the centring uses the width: controls 100 wide in a host of 400
        // start at x = 150.
        controls->adjustSize();
        controls->move((width() - controls->width()) / 2, height() - controls->height() - badgeInset);
        controls->raise();
    }
}

SeekBar::SeekBar(QWidget* parent) : QWidget(parent)
{
    setFixedSize(videoProgressWidth, 16);
}

void SeekBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, height() / 2.0 - 2, width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PreviewThemeRole::mediaTrack.at(0.2).toQColor());
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(PreviewThemeRole::mediaTrack.at(0.35).toQColor());
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * buffered, track.height())), 2, 2);
    painter.setBrush(PreviewThemeRole::mediaAccent.toQColor());
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * played, track.height())), 2, 2);
    // The centre stays 6 from both ends so the circle isn't cut off: on a bar 180 wide it runs
    // from 6 to 174.
    if (thumb)
        painter.drawEllipse(QPointF(std::clamp(track.width() * played, 6.0, track.width() - 6.0), track.center().y()), 6, 6);
}

void SeekBar::mousePressEvent(QMouseEvent* event)
{
    seekTo(event->position().x());
}

void SeekBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->position().x());
}

void SeekBar::seekTo(double x)
{
    // On a bar 180 wide, x = 45 reports 0.25; a drag past either end reports 0 or 1.
    if (onSeek && width() > 0)
        onSeek(std::clamp(x / width(), 0.0, 1.0));
}

QToolButton* roundButton(int iconSize, QColor iconColor, QColor fillColor, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    // An icon of 32 gives a button of 48 with a corner radius of 24, which makes it a circle.
    button->setFixedSize(iconSize + 16, iconSize + 16);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(PaletteColor(fillColor.rgba()).css())
                              .arg((iconSize + 16) / 2));
    button->setProperty("iconColor", iconColor);
    return button;
}

void setPlayIcon(QToolButton* button, bool playing)
{
    button->setIcon(MaterialIcons::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                                        button->iconSize().width(), button->property("iconColor").value<QColor>()));
    button->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    button->setObjectName(playing ? QStringLiteral("mediaPause") : QStringLiteral("mediaPlay"));
}

} // namespace MediaPreviewParts
