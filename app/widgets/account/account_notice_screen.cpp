/*
 * Fills the whole widget with the surface colour and holds one centred column whose badge, heading
 * and text scale with the window. A subclass lays the notice into its column with addNotice and
 * then hands the column's widget to setCentre. Both steps and each resize end in applySizes, which
 * does nothing until the two labels exist, so a resize that comes first is harmless.
 */
#include "widgets/account/account_notice_screen.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/account/account_text.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AccountNoticeScreen::AccountNoticeScreen(QWidget* parent) : QWidget(parent) {}

void AccountNoticeScreen::addNotice(QVBoxLayout* column, QWidget* badge, const QString& heading,
                                    const QString& text, PaletteColor textColor)
{
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    // The labels are kept as members because applySizes sets their fonts again on each resize.
    m_heading = AccountText::noticeLabel(heading, ThemeHelper::text);
    column->addWidget(m_heading);
    column->addSpacing(10);
    m_text = AccountText::noticeLabel(text, textColor);
    column->addWidget(m_text);
    column->addSpacing(28);
    applySizes();
}

void AccountNoticeScreen::setCentre(QWidget* centre)
{
    // The layout is installed on the screen itself, and a widget can hold one layout, so this is
    // meant to run once per screen.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(centre, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    applySizes();
}

void AccountNoticeScreen::applySizes()
{
    if (m_heading && m_text)
        AccountText::sizeNotice(m_heading, m_text);
}

void AccountNoticeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void AccountNoticeScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
