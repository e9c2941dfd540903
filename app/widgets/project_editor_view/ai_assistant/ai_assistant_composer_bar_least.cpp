/*
 * Lays out one styled text field and passes its Enter key and user edits on as the widget's own
 * signals.
 */
#include "widgets/project_editor_view/ai_assistant/ai_assistant_composer_bar_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QLineEdit>
#include <QVBoxLayout>

AiAssistantComposerBarLeast::AiAssistantComposerBarLeast(QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    m_field->setObjectName(QStringLiteral("composer_field"));
    m_field->setPlaceholderText(QStringLiteral("Ask anything"));
    m_field->setMinimumHeight(36);
    // HexArgb keeps the alpha of the theme colours. The font size needs its own arg() call, since
    // the call with several arguments takes strings only.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 10px; padding: 6px 10px; font-size: %4px; }")
                               .arg(ThemeHelper::text.toQColor().name(QColor::HexArgb),
                                    ThemeHelper::surface.toQColor().name(QColor::HexArgb),
                                    ThemeHelper::outline.toQColor().name(QColor::HexArgb)).arg(TypeScale::body));
    layout->addWidget(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &AiAssistantComposerBarLeast::submitted);
    // textEdited, unlike textChanged, stays silent on setText(), so text written into the field by
    // code is not reported back as an edit.
    connect(m_field, &QLineEdit::textEdited, this, &AiAssistantComposerBarLeast::textEdited);
}
