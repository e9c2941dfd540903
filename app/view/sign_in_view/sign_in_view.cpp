#include "view/sign_in_view/sign_in_view.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SignInView::SignInView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SignInView"));
    auto* title = new QLabel(QStringLiteral("Sign in"), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 22px; font-weight: 700;")
                             .arg(QColor(ThemeHelper::text).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
}

SignInView* SignInView::create()
{
    return new SignInView();
}

void SignInView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
