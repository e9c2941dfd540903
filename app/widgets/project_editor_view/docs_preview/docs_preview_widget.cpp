#include "widgets/project_editor_view/docs_preview/docs_preview_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/rounded_card.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/preview/preview_message_view.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int blockGap = 16;
constexpr double boxRadius = 10;
constexpr double proseLineHeight = 1.45;

enum class ReadOutcome { read, tooLarge, notText, unreadable };

// At most maxBytes of the file, decoded as strict UTF-8.
ReadOutcome readBounded(const QString& absolutePath, QString& text)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return ReadOutcome::unreadable;
    const QByteArray bytes = file.read(DocsPreviewWidget::maxBytes + 1);
    if (bytes.size() > DocsPreviewWidget::maxBytes)
        return ReadOutcome::tooLarge;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return decoder.hasError() ? ReadOutcome::notText : ReadOutcome::read;
}

constexpr LabelLook docsLabelLook{.font = LabelLook::Font::application};

// The prose as plain lines: headings bold and bright, other lines as written.
QWidget* proseBlock(const QString& prose, QWidget* parent)
{
    auto* box = new RoundedCard(OrvanePalette::panel.at(0.35), OrvanePalette::outline, boxRadius, parent);
    box->setObjectName(QStringLiteral("docsProse"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    for (const DocsProseLine& line : DocsPreviewHelper::proseLines(prose)) {
        const TextStyleSpec style{0.0, line.heading ? 700 : 400,
                                  line.heading ? OrvanePalette::text : OrvanePalette::textSecondary, 0.0};
        QLabel* label = themedLabel(line.text, style, box);
        // Headings at 1.5 % of the window's height, other lines at the kit's small size (1.4 %).
        followWindowHeight(label, style, line.heading ? &CustomTextSize::size13 : &CustomTextSize::size12);
        label->setWordWrap(true);
        label->setMinimumHeight(int(std::ceil(label->font().pixelSize() * proseLineHeight)));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    return box;
}

QWidget* reportCard(const AiReport& report, QWidget* parent)
{
    auto* box = new RoundedCard(OrvanePalette::panel.at(0.35), OrvanePalette::outline, boxRadius, parent);
    box->setObjectName(QStringLiteral("docsReport"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* glyph = kitLabel(MaterialIcons::glyph(QStringLiteral("analytics")), 0, 0, OrvanePalette::primary, box,
                             docsLabelLook);
    glyph->setFont(MaterialIcons::font(TypeScale::iconSmall));
    header->addWidget(glyph);
    header->addWidget(kitLabel(report.displayTitle(), TypeScale::emphasis, QFont::DemiBold, OrvanePalette::text, box,
                               docsLabelLook), 1);
    if (!report.score.isEmpty())
        header->addWidget(kitLabel(report.score, TypeScale::emphasis, QFont::Bold, OrvanePalette::primary, box,
                                   docsLabelLook));
    column->addLayout(header);
    column->addWidget(new AiReportBodyWidget(report, box));
    return box;
}

// The clickable "Edit source" link.
class EditSourceLink final : public QLabel {
public:
    EditSourceLink(std::function<void()> action, QWidget* parent) : QLabel(QStringLiteral("Edit source"), parent), m_action(std::move(action))
    {
        setObjectName(QStringLiteral("docsEditSource"));
        setCursor(Qt::PointingHandCursor);
        QFont font;
        font.setPixelSize(TypeScale::small);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, OrvanePalette::primary.toQColor());
        setPalette(palette);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

} // namespace

DocsPreviewWidget::DocsPreviewWidget(const QString& path, const QString& projectRoot, const QColor& background,
                                     std::function<void()> onEditSource, double maxDiagramHeight, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("docsPreview"));
    // Labels draw on the boxes behind them, whatever the host's style sheet.
    setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    // Its own layer: the diagrams inside repaint without the editor.
    setAttribute(Qt::WA_StaticContents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const std::optional<QString> absolute =
        projectRoot.isEmpty() ? std::nullopt : ProjectWorkspaceHelper::absoluteFilePath(projectRoot, path);
    if (!absolute) {
        showMessage(QStringLiteral("description"), QStringLiteral("File not found"), path, background);
        return;
    }
    QString content;
    switch (readBounded(*absolute, content)) {
    case ReadOutcome::read:
        break;
    case ReadOutcome::tooLarge:
        showMessage(QStringLiteral("description"), QStringLiteral("File too large to preview"), path, background);
        return;
    case ReadOutcome::notText:
        showMessage(QStringLiteral("description"), QStringLiteral("Not a text file"), path, background);
        return;
    case ReadOutcome::unreadable:
        showMessage(QStringLiteral("description"), QStringLiteral("File could not be read"), path, background);
        return;
    }

    const DocsPreviewKind kind = DocsPreviewHelper::kindForPath(path);
    const std::optional<AiReport> report =
        kind == DocsPreviewKind::mermaid ? std::nullopt : DocsPreviewHelper::parseReportContent(content);
    const QStringList diagrams = DocsPreviewHelper::extractMermaidSources(content, path);
    const QString prose = kind == DocsPreviewKind::markdown ? DocsPreviewHelper::markdownProse(content) : QString();
    if (!report && diagrams.isEmpty() && prose.isEmpty()) {
        showMessage(QStringLiteral("account_tree"), QStringLiteral("Empty docs preview"), path, background);
        return;
    }
    const bool reportShown = report && !report->isEmpty();
    m_headerLabel = DocsPreviewHelper::headerLabel(kind, diagrams.size(), reportShown);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    // The header: glyph, file name, label, the edit-source link; a thin line below.
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    QLabel* glyph = kitLabel(MaterialIcons::glyph(reportShown ? QStringLiteral("analytics") : QStringLiteral("account_tree")),
                             0, 0, OrvanePalette::primary, header, docsLabelLook);
    glyph->setFont(MaterialIcons::font(TypeScale::iconSmall));
    row->addWidget(glyph);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QLabel* fileName = kitLabel(name, TypeScale::body, QFont::DemiBold, OrvanePalette::text, header, docsLabelLook);
    fileName->setMinimumWidth(0);
    fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileName->setToolTip(path);
    row->addWidget(fileName, 1);
    row->addWidget(kitLabel(m_headerLabel, TypeScale::caption, QFont::Normal, OrvanePalette::textMuted, header,
                            docsLabelLook));
    if (onEditSource)
        row->addWidget(new EditSourceLink(std::move(onEditSource), header));
    outer->addWidget(header);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(OrvanePalette::outline.css()));
    outer->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* contents = new QWidget;
    auto* column = new QVBoxLayout(contents);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(0);
    if (!prose.isEmpty()) {
        column->addWidget(proseBlock(prose, contents));
        m_blocks.append(QStringLiteral("prose"));
    }
    if (reportShown) {
        if (!m_blocks.isEmpty())
            column->addSpacing(blockGap);
        column->addWidget(reportCard(*report, contents));
        m_blocks.append(QStringLiteral("report"));
    }
    for (const QString& source : diagrams) {
        if (!m_blocks.isEmpty())
            column->addSpacing(blockGap);
        auto* diagram = new AiMermaidDiagramWidget(AiMermaidDiagramInputs{QString(), maxDiagramHeight, false}, contents);
        diagram->setInputs(source, maxDiagramHeight);
        column->addWidget(diagram);
        m_blocks.append(QStringLiteral("diagram"));
    }
    column->addStretch(1);
    scroll->setWidget(contents);
    outer->addWidget(scroll, 1);
}

void DocsPreviewWidget::showMessage(const QString& glyph, const QString& title, const QString& path,
                                    const QColor& background)
{
    m_messageTitle = title;
    layout()->addWidget(new PreviewMessageView(glyph, title, path, background, this));
}
