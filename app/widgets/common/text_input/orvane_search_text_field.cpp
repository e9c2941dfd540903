/*
 * Builds a fixed-height search box from one OrvaneTextField and lays a clear button over its right
 * end. Typing, clearing, hovering and setText() all end in refresh(), which derives the
 * decoration, the room for the button and its visibility from the current text and hover state.
 * The button lives outside the layout, so refresh() and resizeEvent() place it by hand.
 */
#include "widgets/common/text_input/orvane_search_text_field.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int clearButtonWidth = 32;
} // namespace

OrvaneSearchTextField::OrvaneSearchTextField(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(fieldHeight);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    OrvaneTextField::Options field;
    field.autofocus = m_options.autofocus;
    TextStyleSpec style;
    style.pixelSize = 13;
    style.color = ThemeHelper::text;
    style.lineHeight = 1.2;
    field.style = style;
    field.textAlignVertical = Qt::AlignVCenter;
    // The caller's action runs first; if it changes the text itself, refresh() still reads the
    // final text.
    field.onChanged = [this](const QString& text) {
        if (m_options.onChanged)
            m_options.onChanged(text);
        refresh();
    };
    if (m_options.onSubmitted)
        field.onSubmitted = m_options.onSubmitted;
    m_field = new OrvaneTextField(field);
    m_field->lineEdit()->setFixedHeight(fieldHeight);
    layout->addWidget(m_field);
    setFocusProxy(m_field);

    refresh();
}

QString OrvaneSearchTextField::text() const
{
    return m_field->text();
}

void OrvaneSearchTextField::setText(const QString& text)
{
    // The inner field does not report a text set by the program, so without the refresh() below
    // the clear button would keep its old state.
    m_field->setText(text);
    refresh();
}

QToolButton* OrvaneSearchTextField::clearButton() const
{
    // Tests isHidden() and not isVisible(), so the button also counts while the window itself is
    // not on screen yet.
    return m_clear && !m_clear->isHidden() ? m_clear : nullptr;
}

QToolButton* OrvaneSearchTextField::makeClearButton()
{
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    // Without focus of its own, the button leaves the caret in the field when clicked.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ThemeHelper::textMuted.toQColor()));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setFixedSize(clearButtonWidth, fieldHeight);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // This setText() is silent, so the change action has to be called explicitly.
        m_field->setText(QString());
        if (m_options.onChanged)
            m_options.onChanged(QString());
        refresh();
    });
    return m_clear;
}

void OrvaneSearchTextField::refresh()
{
    const bool hasText = !m_field->text().isEmpty();
    m_field->setDecoration(
        ThemeHelper::orvaneSearchFieldDecoration(m_options.hintText, m_hovered, m_options.onPanel));
    // Keeps long text from running under the button: in a field 200 px wide the button starts at
    // 168.
    m_field->setTrailingReserve(hasText ? clearButtonWidth : 0);
    // Made with the first text: a field that is never typed in never pays
    // for its icon and its style sheet.
    if (!m_clear && !hasText)
        return;
    QToolButton* clear = m_clear ? m_clear : makeClearButton();
    clear->setVisible(hasText);
    clear->move(width() - clearButtonWidth, 0);
    clear->raise();
}

void OrvaneSearchTextField::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    refresh();
}

void OrvaneSearchTextField::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    refresh();
}

void OrvaneSearchTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_clear)
        m_clear->move(width() - clearButtonWidth, 0);
}
