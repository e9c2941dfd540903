/*
 * Draws the sync arrows at the angle of an endless animation, whose steps go out as changed() so
 * that the receiver fetches a new icon().
 */
#include "widgets/project_editor_view/cloud_sync/save_dialog_sync_icon.h"

#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

SaveDialogSyncIcon::SaveDialogSyncIcon(QColor color, QObject* parent) : QObject(parent), m_color(color)
{
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(turnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, &SaveDialogSyncIcon::changed);
}

void SaveDialogSyncIcon::setSpinning(bool spinning)
{
    // A repeated call must not restart a turn that is already running.
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (spinning) {
        m_turn->start();
    } else {
        m_turn->stop();
        // m_spinning is already false here, so a changed() sent during the rewind finds angle() at
        // 0.
        m_turn->setCurrentTime(0);
    }
    Q_EMIT changed();
}

double SaveDialogSyncIcon::angle() const
{
    return m_spinning ? m_turn->currentValue().toDouble() : 0.0;
}

QIcon SaveDialogSyncIcon::icon() const
{
    const double scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // At a scale of 2 the pixmap has 32 × 32 device pixels, while painting still uses 16 × 16
    // coordinates.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the centre, so the arrows turn in place.
    painter.translate(size / 2.0, size / 2.0);
    painter.rotate(angle());
    painter.translate(-size / 2.0, -size / 2.0);
    MaterialIcons::paint(&painter, QRectF(0, 0, size, size), QStringLiteral("sync"), size, m_color);
    painter.end();
    return QIcon(pixmap);
}
