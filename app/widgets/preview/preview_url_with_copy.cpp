#include "widgets/preview/preview_url_with_copy.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

#include <chrono>

namespace {

constexpr double iconSize = 16;
constexpr double buttonSize = 28;
constexpr int gap = 8;

QFont addressFont()
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

} // namespace

PreviewUrlWithCopy::PreviewUrlWithCopy(QString url, QWidget* parent)
    : QWidget(parent), m_url(std::move(url))
{
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("previewUrlText"));
    m_text->setFont(addressFont());
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ThemeHelper::textMuted.toQColor());
    m_text->setPalette(palette);
    m_text->setTextFormat(Qt::PlainText);

    DialogCloseButton::Options options;
    options.tooltip = QStringLiteral("Copy URL");
    options.size = buttonSize;
    options.iconSize = iconSize;
    options.icon = QStringLiteral("content_copy");
    m_button = new DialogCloseButton([this] { copy(); }, options, this);
    m_button->setObjectName(QStringLiteral("previewUrlCopyButton"));

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    elide();
}

QSize PreviewUrlWithCopy::sizeHint() const
{
    const int text = QFontMetrics(m_text->font()).horizontalAdvance(m_url) + 1;
    return {text + gap + int(buttonSize), int(buttonSize)};
}

QSize PreviewUrlWithCopy::minimumSizeHint() const
{
    return {gap + int(buttonSize), int(buttonSize)};
}

void PreviewUrlWithCopy::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void PreviewUrlWithCopy::elide()
{
    const int available = std::max(0, width() - reservedWidth);
    const QFontMetrics metrics(m_text->font());
    const QString shown = metrics.elidedText(m_url, Qt::ElideRight, available);
    m_text->setText(shown);
    // One row: the address, the gap, the button, laid out by hand so the row
    // never asks its parent for the address's whole width.
    const int textWidth = std::min(available, metrics.horizontalAdvance(shown) + 1);
    const int rowHeight = std::max(height(), int(buttonSize));
    m_text->setGeometry(0, (rowHeight - metrics.height()) / 2, textWidth, metrics.height());
    m_button->move(textWidth + gap, (rowHeight - int(buttonSize)) / 2);
    m_text->setToolTip(m_url);
}

void PreviewUrlWithCopy::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_url);
    setCopied(true);
    const QPointer<PreviewUrlWithCopy> self(this);
    AppClock::instance().singleShot(std::chrono::milliseconds(copiedMs), this, [self] {
        if (self)
            self->setCopied(false);
    });
}

void PreviewUrlWithCopy::setCopied(bool copied)
{
    m_copied = copied;
    m_button->setIcon(MaterialIcons::icon(copied ? QStringLiteral("check") : QStringLiteral("content_copy"), iconSize,
                                          ThemeHelper::text.toQColor()));
    m_button->setToolTip(copied ? QStringLiteral("Copied") : QStringLiteral("Copy URL"));
}
