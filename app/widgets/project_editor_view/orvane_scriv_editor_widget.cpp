#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "utils/helper/ide/editor_font_helper.h"
#include "utils/helper/theme_helper/theme_helper.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

OrvaneScrivEditorWidget::OrvaneScrivEditorWidget(QWidget* parent)
    : QWidget(parent)
    , m_view(new QPlainTextEdit(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(EditorFontHelper::family());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    m_view->setFont(font);
    m_view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; padding: 8px; }")
                              .arg(ThemeHelper::text.toQColor().name(QColor::HexArgb)));
    connect(m_view, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying || m_readOnly || !m_onChanged)
            return;
        m_onChanged(m_view->toPlainText(), m_path);
    });
}

void OrvaneScrivEditorWidget::update(const QString& relativePath, const QString& content, CodeEditorThemeId,
                                     OnChanged onChanged, bool readOnly)
{
    m_onChanged = std::move(onChanged);
    m_readOnly = readOnly;
    m_view->setReadOnly(readOnly);
    if (relativePath == m_path && content == m_view->toPlainText())
        return;
    m_path = relativePath;
    m_applying = true;
    m_view->setPlainText(content);
    m_applying = false;
}

QString OrvaneScrivEditorWidget::text() const
{
    return m_view->toPlainText();
}
