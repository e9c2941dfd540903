#include "widgets/common/themed_label.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>

QLabel* themedLabel(const QString& text, const TextStyleSpec& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    if (style.lineHeight > 0.0) {
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                           .arg(qRound(style.lineHeight * 100))
                           .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"))));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    label->setFont(ThemeHelper::font(style, label->font()));
    if (style.color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color->toQColor());
        label->setPalette(palette);
    }
    return label;
}
