#include "widgets/common/themed_label.h"

#include "infra/theme_helper/theme_helper.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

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

namespace {

// Watches the label's window; re-reads the text size on every resize of it.
class WindowHeightFollower final : public QObject {
public:
    WindowHeightFollower(QLabel* label, const TextStyleSpec& style, double (*size)())
        : QObject(label), m_label(label), m_style(style), m_size(size)
    {
        label->installEventFilter(this);
        watchWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
            watchWindow();
            apply();
        } else if (watched == m_window && event->type() == QEvent::Resize) {
            apply();
        }
        return false;
    }

private:
    void watchWindow()
    {
        QWidget* window = m_label->window();
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window != m_label ? window : nullptr;
        if (m_window)
            m_window->installEventFilter(this);
    }

    void apply()
    {
        TextStyleSpec style = m_style;
        style.pixelSize = qMax(1.0, m_size());
        const QFont font = ThemeHelper::font(style, m_label->font());
        if (font != m_label->font())
            m_label->setFont(font);
    }

    QLabel* m_label;
    QPointer<QWidget> m_window;
    TextStyleSpec m_style;
    double (*m_size)();
};

} // namespace

void followWindowHeight(QLabel* label, const TextStyleSpec& style, double (*size)())
{
    if (label && size)
        new WindowHeightFollower(label, style, size);
}
