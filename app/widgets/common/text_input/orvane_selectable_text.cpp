/*
 * Sets up an OrvaneTextField as a read-only, multi-line editor without a caret and passes text in
 * and out of it.
 */
#include "widgets/common/text_input/orvane_selectable_text.h"

#include "widgets/common/text_input/orvane_text_field.h"

#include <QVBoxLayout>

OrvaneSelectableText::OrvaneSelectableText(const QString& text, const TextStyleSpec& style, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OrvaneTextField::Options options;
    options.readOnly = true;
    options.showCursor = false;
    options.autocorrect = false;
    options.enableSuggestions = false;
    options.maxLines = std::nullopt;
    options.enableInteractiveSelection = true;
    options.roundedSelection = true;
    options.style = style;
    m_field = new OrvaneTextField(options);
    m_field->setText(text);
    // The field's own setText() leaves the caret at the end; this second call moves it to the
    // start.
    setText(text);
    layout->addWidget(m_field);
}

QString OrvaneSelectableText::text() const
{
    return m_field->text();
}

void OrvaneSelectableText::setText(const QString& text)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = 0;
    // Leaves the editor alone when the text is unchanged and the caret is already at 0.
    if (m_field->text() != text || m_field->value().selectionExtent != 0)
        m_field->setValue(value);
}
