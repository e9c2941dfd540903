#include "widgets/common/placeholder/titled_placeholder_screen.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

TitledPlaceholderScreen::TitledPlaceholderScreen(const QString& objectName, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 700;")
                             .arg(QColor(ThemeHelper::text).name(QColor::HexArgb)).arg(TypeScale::headline));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void TitledPlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
