/*
 * Shows one chat diagram in a tab, under a header, or a centred note when the session has no
 * source for the path. The constructor builds both states once, and rebuild() then switches
 * between them by visibility. It runs at construction and again on each session change, reading
 * the source afresh and passing it to a diagram widget made on first need.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_widget.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class HeaderRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), ThemeHelper::hairline.toQColor());
    }
};

// One line, cut with an ellipsis, taking the free width.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A zero minimum width lets the row squeeze the label below its text width; with QLabel's own
    // minimum the text would hardly ever need cutting.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The cut is made at paint time for the current width, so text() keeps the full label and
    // headerLabel() returns it whole.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

ChatMermaidPreviewWidget::ChatMermaidPreviewWidget(const QString& path, const QColor& background,
                                                   ControllerIdeSession& session, QWidget* parent)
    : QWidget(parent), m_path(path), m_background(background), m_session(&session)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderRow(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(m_header);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("account_tree"), 16, ThemeHelper::primary.toQColor()).pixmap(16, 16));
    row->addWidget(icon);
    m_label = new ElidedLabel(ChatMermaidPreviewHelper::tabLabelForPath(path), m_header);
    m_label->setFont(aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size12), 600));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, ThemeHelper::text.toQColor());
    m_label->setPalette(palette);
    row->addWidget(m_label, 1);
    row->addWidget(kitLabel(QStringLiteral("Chat diagram"), aiMessageTextSize(AiMessageTextSize::size10), 600,
                            ThemeHelper::textMuted.toQColor(), m_header,
                            {.font = LabelLook::Font::themeOnApplication, .format = Qt::AutoText}));
    column->addWidget(m_header);

    m_diagramBox = new QWidget(this);
    auto* box = new QVBoxLayout(m_diagramBox);
    box->setContentsMargins(16, 12, 16, 20);
    column->addWidget(m_diagramBox, 1);

    m_unavailable = kitLabel(unavailableText, aiMessageTextSize(AiMessageTextSize::size13), 400,
                             ThemeHelper::textMuted.toQColor(), this,
                             {.font = LabelLook::Font::themeOnApplication, .format = Qt::AutoText});
    m_unavailable->setAlignment(Qt::AlignCenter);
    // The note and the diagram box both have stretch 1, but one of them is always hidden and takes
    // no space, so the other gets all the height below.
    column->addWidget(m_unavailable, 1);

    connect(&session, &ControllerIdeSession::changed, this, [this] { rebuild(); });
    rebuild();
}

bool ChatMermaidPreviewWidget::showsUnavailable() const
{
    // isHidden() reads the widget's own flag, so the answer holds even before the tab is on
    // screen, when isVisible() would be false.
    return !m_unavailable->isHidden();
}

QString ChatMermaidPreviewWidget::headerLabel() const
{
    return m_label->text();
}

void ChatMermaidPreviewWidget::rebuild()
{
    const std::optional<QString> source = m_session ? m_session->chatMermaidPreviewSourceForPath(m_path) : std::nullopt;
    // A source of only whitespace counts as none, as does a null session.
    const bool shown = source && !source->trimmed().isEmpty();
    m_header->setVisible(shown);
    m_diagramBox->setVisible(shown);
    m_unavailable->setVisible(!shown);
    // An earlier diagram stays in its hidden box and is used again when a source returns.
    if (!shown)
        return;
    // In field order: a height limit too large to matter in practice, no opening on tap since this
    // is already the tab, natural size with zoom, and filling the parent.
    AiMermaidDiagramInputs inputs{*source, 100000, false, true, true};
    if (m_diagram) {
        // An unchanged source does not start the diagram over, so unrelated session changes are
        // cheap here.
        m_diagram->setInputs(inputs);
    } else {
        m_diagram = new AiMermaidDiagramWidget(inputs, m_diagramBox);
        m_diagramBox->layout()->addWidget(m_diagram);
    }
}

void ChatMermaidPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_background);
}
