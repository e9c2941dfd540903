/*
 * Lays out one selectable row whose check box holds the only copy of its state. Clicks on the row,
 * clicks on the box and calls to setChecked() all end in the box's own signal, whose handler
 * redraws the border and then emits the row's toggled(). Listeners therefore hear about real
 * changes only, and find the row already restyled.
 */
#include "widgets/dashboard_view/deletion_option_row_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/dashboard_view/collaboration_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

DeletionOptionRowWidget::DeletionOptionRowWidget(const QString& title, const QString& note, Look look, bool checked,
                                                 QWidget* parent)
    : QFrame(parent), m_look(look)
{
    setObjectName(QStringLiteral("DeletionOptionRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    if (!look.icon.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::icon(look.icon, 18, look.iconColor.toQColor()).pixmap(18, 18));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = kitLabel(title, 13, 600, ThemeHelper::text, this);
    m_title->setObjectName(QStringLiteral("DeletionOptionTitle"));
    texts->addWidget(m_title);
    m_note = kitLabel(note, 12, 400, ThemeHelper::textMuted, this);
    m_note->setObjectName(QStringLiteral("DeletionOptionNote"));
    // A long note wraps, and the height limit below cuts off the rest: a line spacing of 15 px
    // allows 15 * 2 + 2 = 32 px.
    m_note->setWordWrap(true);
    // At most two lines.
    m_note->setMaximumHeight(m_note->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(m_note);
    row->addLayout(texts, 1);
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("DeletionOptionCheck"));
    // Set before the signal is connected, so a row that starts ticked emits nothing; the restyle()
    // at the end draws its first border.
    m_box->setChecked(checked);
    m_box->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 2px solid %1; "
                                        "border-radius: 4px; }")
                             .arg(look.accent.css()));
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    connect(m_box, &QCheckBox::toggled, this, [this](bool value) {
        restyle();
        Q_EMIT toggled(value);
    });
    restyle();
}

bool DeletionOptionRowWidget::isChecked() const
{
    return m_box->isChecked();
}

// Setting the value it already has emits nothing; a new value emits toggled(), just as a click
// does.
void DeletionOptionRowWidget::setChecked(bool checked)
{
    m_box->setChecked(checked);
}

QString DeletionOptionRowWidget::title() const
{
    return m_title->text();
}

QString DeletionOptionRowWidget::note() const
{
    return m_note->text();
}

// Qt sends the release to the widget that took the press, even when the pointer has left it, so
// the position is tested: dragging off the row cancels the click. A left click on the box is
// handled by the box and does not flip it twice.
void DeletionOptionRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_box->setChecked(!m_box->isChecked());
    QFrame::mouseReleaseEvent(event);
}

// The selector names this frame, which keeps the border and background off the labels inside it.
void DeletionOptionRowWidget::restyle()
{
    const QString border = m_box->isChecked() ? m_look.accent.css() : ThemeHelper::hairline.css();
    setStyleSheet(QStringLiteral("#DeletionOptionRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(ThemeHelper::surface.css(), border));
}
