#include "widgets/project_editor_view/ai_assistant/messages/ai_user_message_content.h"

#include "infra/pickers/chat_attachment_mime.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_mention_text.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"
#include "infra/crash/guarded_scope.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int userDiagramMaxHeight = 520;

// Chips that wrap left to right, 6 apart both ways.
class ChipFlow final : public QWidget {
public:
    explicit ChipFlow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    void add(QWidget* chip)
    {
        chip->setParent(this);
        m_chips << chip;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* chip : m_chips) {
            const QSize size = chip->sizeHint().boundedTo(QSize(std::max(1, width), 1000));
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + 6;
                rowHeight = 0;
            }
            if (apply)
                chip->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 6;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> m_chips;
};

} // namespace

AiUserMessageBubble::AiUserMessageBubble(const std::function<QWidget*(QWidget* bubble)>& makeContent, double radius,
                                         AiUserMessageContent::Border border, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_border(border)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    m_content = makeContent(this);
    layout->addWidget(m_content);
}

QString AiUserMessageBubble::text() const
{
    if (auto* rich = qobject_cast<AiComposerMentionRichText*>(m_content))
        return rich->text();
    if (auto* plain = qobject_cast<AiWorkLogText*>(m_content))
        return plain->text();
    return {};
}

void AiUserMessageBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(ThemeHelper::panel.toQColor());
    switch (m_border) {
    case AiUserMessageContent::Border::none:
        painter.setPen(Qt::NoPen);
        break;
    case AiUserMessageContent::Border::plain:
        painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
        break;
    case AiUserMessageContent::Border::failureRed:
        painter.setPen(QPen(ThemeHelper::danger.at(0.55).toQColor(), 1));
        break;
    }
    painter.drawRoundedRect(box, m_radius, m_radius);
}

AiUserMessageContent::AiUserMessageContent(const AiUserMessageContentInputs& inputs, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    QString text = inputs.content;
    if (!inputs.attachments.isEmpty()) {
        QStringList names;
        for (const MessageAttachmentModel& attachment : inputs.attachments)
            names << attachment.fileName;
        text = AiComposerMentionFormatter::stripAttachmentTokens(names, text);
    }
    const bool failureShown = inputs.failed;
    if (text.trimmed().startsWith(QStringLiteral("[Answer]"))) {
        m_layout = Layout::answer;
        m_border = failureShown && !inputs.recoverable ? Border::failureRed : Border::plain;
        buildAnswer(text);
        if (failureShown)
            addRecovery(inputs);
        return;
    }
    if (MermaidDiagramHelper::looksLikeMermaid(text)) {
        const QStringList sources = MermaidDiagramHelper::extractDiagrams(text);
        if (!sources.isEmpty()) {
            m_layout = Layout::diagrams;
            for (const QString& source : sources) {
                auto* diagram = new AiMermaidDiagramWidget(AiMermaidDiagramInputs{}, inputs.diagrams, this);
                diagram->setInputs(source, userDiagramMaxHeight);
                m_column->addWidget(diagram);
                m_column->addSpacing(8);
            }
            m_diagrams = int(sources.size());
            return;
        }
    }
    m_layout = Layout::plain;
    if (failureShown)
        m_border = inputs.recoverable ? Border::plain : Border::failureRed;
    buildPlain(text, inputs.attachments);
    if (failureShown)
        addRecovery(inputs);
}

void AiUserMessageContent::buildAnswer(const QString& content)
{
    QFont labelFont = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size10), 600);
    m_column->addWidget(new AiWorkLogText(QStringLiteral("Your answer"), ThemeHelper::primary, labelFont, 1, this));
    const QFont questionFont = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size12));
    const QFont answerFont = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size13));
    auto addPair = [&](const QString& question, const QString& answer) {
        if (!question.isEmpty()) {
            m_column->addSpacing(4);
            m_column->addWidget(new AiWorkLogText(question, ThemeHelper::textMuted, questionFont, 6, this));
            m_questions << question;
        }
        m_column->addSpacing(6);
        addBubble([&](QWidget* bubble) { return new AiWorkLogText(answer, ThemeHelper::text, answerFont, 10000, bubble); },
                  12);
    };
    const QString trimmed = content.trimmed();
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    const QList<AiChatDisplayHelper::AnswerPair> pairs =
        lines.size() >= 2 ? AiChatDisplayHelper::userAnswerPairs(content) : QList<AiChatDisplayHelper::AnswerPair>();
    if (!pairs.isEmpty()) {
        for (const AiChatDisplayHelper::AnswerPair& pair : pairs)
            addPair(pair.prompt.trimmed(), pair.answer.trimmed());
        return;
    }
    // One marker line without an answer: its question over the whole content.
    QString question = lines.first();
    const qsizetype marker = question.indexOf(QStringLiteral("[Answer] "));
    if (marker >= 0)
        question.remove(marker, 9);
    QString answer;
    if (lines.size() >= 2) {
        answer = lines.last();
        const qsizetype arrow = answer.indexOf(QStringLiteral("\u2192 "));
        if (arrow >= 0)
            answer.remove(arrow, 2);
        answer = answer.trimmed();
    }
    addPair(question.trimmed(), answer.isEmpty() ? trimmed : answer);
}

void AiUserMessageContent::buildPlain(const QString& text, const QList<MessageAttachmentModel>& attachments)
{
    if (!attachments.isEmpty()) {
        auto* flow = new ChipFlow(this);
        for (const MessageAttachmentModel& attachment : attachments) {
            const bool image = ChatAttachmentMime::isImageMime(attachment.mimeType);
            const ChatAttachmentPreviewSource source = ChatAttachmentPreviewSource::fromMessage(attachment);
            std::function<void()> onTap;
            if (image && (source.hasLocalPreview() || (source.storageUrl && !source.storageUrl->trimmed().isEmpty())))
                onTap = [this, source] { GuardedScope::start(ChatAttachmentImageViewerWidget::show(this, source)); };
            flow->add(new AiComposerChipPillWidget(image ? QStringLiteral("image") : QStringLiteral("attach_file"),
                                                   attachment.fileName, attachment.fileName,
                                                   AiComposerChipStyle::colorsFor(AiComposerSlashCategory::files), {},
                                                   nullptr, onTap));
        }
        m_column->addWidget(flow);
        if (!text.trimmed().isEmpty())
            m_column->addSpacing(6);
    }
    if (!text.trimmed().isEmpty())
        addBubble([&](QWidget* bubble) { return new AiComposerMentionRichText(text, attachments, bubble); }, 10);
}

AiUserMessageBubble* AiUserMessageContent::addBubble(const std::function<QWidget*(QWidget* bubble)>& makeContent,
                                                     double radius)
{
    auto* bubble = new AiUserMessageBubble(makeContent, radius, m_border, this);
    m_column->addWidget(bubble);
    m_bubbles << bubble;
    return bubble;
}

void AiUserMessageContent::addRecovery(const AiUserMessageContentInputs& inputs)
{
    AiInterruptedTurnRecovery recovery = inputs.recovery.value_or(AiInterruptedTurnRecovery{});
    if (!inputs.recovery)
        recovery.label = QStringLiteral("Retry");
    recovery.failureText = inputs.failureText;
    recovery.recoverable = inputs.recoverable;
    m_recovery = new AiInterruptedTurnRecoveryInlineRow(recovery, this);
    m_column->addWidget(m_recovery);
}

QStringList AiUserMessageContent::bubbleTexts() const
{
    QStringList texts;
    for (const AiUserMessageBubble* bubble : m_bubbles)
        texts << bubble->text();
    return texts;
}

QList<AiComposerChipPillWidget*> AiUserMessageContent::chips() const
{
    return findChildren<AiComposerChipPillWidget*>();
}
