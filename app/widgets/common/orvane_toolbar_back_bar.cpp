#include "widgets/common/orvane_toolbar_back_bar.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

OrvaneToolbarBackBar::OrvaneToolbarBackBar(std::function<void()> onBack, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbarBackBar"));
    setFixedHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("toolbarBack"));
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    layout->addWidget(m_back);
    layout->addStretch(1);
}

void OrvaneToolbarBackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeHelper::surface.toQColor());
}
