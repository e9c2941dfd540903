/*
 * Turns plain result data into widgets: a compact report card, the dialog with the full report,
 * the design brief, the critic's findings and a small badge. Content is laid out once in the
 * constructors, and parts whose data is empty get no widget. A report, brief or critic result with
 * nothing to show collapses to zero size. The report card keeps its own copy of the data, because
 * its text sizes are applied again later and its link builds the full report from it on demand.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The kit's sizes, with the design's values where no window gives a height.
double kitSize(double (*size)(), double fallback)
{
    // The size is asked for on each call, not cached, so callers follow the current value. A
    // result of 0 with fallback 11 gives 11, while 13.5 is kept.
    const double value = size();
    return value > 0 ? value : fallback;
}
double size10() { return kitSize(&CustomTextSize::size10, 10); }
double size11() { return kitSize(&CustomTextSize::size11, 11); }
double size12() { return kitSize(&CustomTextSize::size12, 12); }

inline constexpr PaletteColor reportWarning = OrvanePalette::secondary;

// Callers return right after this, so a collapsed widget has no layout and its child pointers stay
// null.
void makeEmpty(QWidget* widget)
{
    widget->setFixedSize(0, 0);
}

// Passing the owner to the constructor installs the layout on it, so call this once per widget.
// Widgets added to the layout later are reparented to the owner, which is why they are created
// here without a parent.
QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {})
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// For rich text, callers pass an empty string and set format and text on the returned label
// themselves.
QLabel* bodyText(const QString& text, PaletteColor color = ThemeHelper::text)
{
    return aiCardLabel(text, &CustomTextSize::size12, 400, color);
}

} // namespace

AiReportScoreChip::AiReportScoreChip(const AiReportScoreRow& row, QWidget* parent)
    : QWidget(parent), m_text(chipText(row))
{
}

// Built anew on each call and shared by sizeHint and paintEvent, so the measured text and the
// drawn text use the same font.
QFont AiReportScoreChip::chipFont() const
{
    return aiProseFont(size10(), 600); // the window's height sets the size
}

// Leaves 8 pixels at each side of the text and 3 above and below: a text of 40 by 12 gives a chip
// of 56 by 18.
QSize AiReportScoreChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6};
}

// Label "Clarity" with score "8" gives "Clarity 8"; without a score the label stands alone, with
// no trailing space.
QString AiReportScoreChip::chipText(const AiReportScoreRow& row)
{
    return row.score.isEmpty() ? row.label : row.label + QStringLiteral(" ") + row.score;
}

void AiReportScoreChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset moves the outline off the widget's edge, where the outer half of the
    // stroke would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setFont(chipFont());
    painter.setPen(ThemeHelper::textSecondary.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// The argument has been moved from by the time the body runs, so everything below reads m_report.
AiReportWidget::AiReportWidget(AiReport report, QWidget* parent) : QWidget(parent), m_report(std::move(report))
{
    if (m_report.isEmpty()) {
        makeEmpty(this);
        return;
    }
    // The gap of 10 below the card belongs to this widget, so an empty report leaves no such gap
    // behind.
    auto* outer = column(this, 0, {0, 0, 0, 10});
    auto* card = new AiCardFrame(10, ThemeHelper::outline, ThemeHelper::surface.at(0.6));
    outer->addWidget(card);
    auto* layout = column(card, 6, {12, 10, 12, 10});

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(MaterialIcons::label(QStringLiteral("assessment"), 16, ThemeHelper::primary));
    // Created without text; applyTextSizes at the end of the constructor fills it, as it does the
    // verdict and the summary.
    m_title = new AiWorkLogText(1);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    header->addWidget(m_title, 1);
    if (!m_report.score.isEmpty()) {
        QLabel* score = aiCardLabel(m_report.score, &CustomTextSize::size11, 700, ThemeHelper::primary, false);
        score->setObjectName(QStringLiteral("reportScore"));
        header->addWidget(score);
    }
    auto* open = new AiTextLink(QStringLiteral("Open"), &CustomTextSize::size11, [this] { pressOpen(); });
    open->setObjectName(QStringLiteral("reportOpen"));
    header->addWidget(open);
    layout->addLayout(header);

    if (!m_report.verdict.isEmpty()) {
        m_verdict = new AiWorkLogText(2);
        layout->addWidget(m_verdict);
    }
    if (!m_report.summary.isEmpty()) {
        m_summary = new AiWorkLogText(3);
        layout->addWidget(m_summary);
    }
    if (!m_report.scoreRows.isEmpty()) {
        auto* chips = new AiWrapRow(6, 4);
        // first() needs a count within the list, hence the qMin: six rows give four chips, two
        // rows give two. The rows left out here still appear in the full report.
        for (const AiReportScoreRow& row : m_report.scoreRows.first(qMin(m_report.scoreRows.size(), qsizetype(maxChips))))
            chips->addItem(new AiReportScoreChip(row));
        layout->addWidget(chips);
    }
    const QString count = recommendationCountText(m_report.recommendations.size());
    if (!count.isEmpty())
        layout->addWidget(aiCardLabel(count, &CustomTextSize::size10, 400, ThemeHelper::textMuted));
    // Must come after the labels are created, since it skips those that are still null.
    applyTextSizes();
}

// A font holds the size it was built with, so following the kit means setting the runs again. The
// null checks cover an empty report and a missing verdict or summary.
void AiReportWidget::applyTextSizes()
{
    if (m_title)
        m_title->setRuns({{m_report.displayTitle(), ThemeHelper::text, aiProseFont(size12(), 600)}});
    if (m_verdict)
        m_verdict->setRuns({{m_report.verdict, ThemeHelper::text, aiProseFont(size11(), 500)}});
    if (m_summary)
        m_summary->setRuns({{m_report.summary, ThemeHelper::textSecondary, aiProseFont(size11())}});
}

// The constructor may have run before the widget was in a window with a height, so the sizes are
// taken again once it is shown.
void AiReportWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTextSizes();
}

void AiReportWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyTextSizes();
}

// One gives "1 recommendation" without the plural s. The empty result for zero tells the
// constructor to add no line.
QString AiReportWidget::recommendationCountText(qsizetype count)
{
    if (count == 0)
        return {};
    return QString::number(count) + QStringLiteral(" recommendation") + (count == 1 ? QString() : QStringLiteral("s"));
}

// Searches the object tree, since the chips sit deeper than direct children; the list is empty
// when the report has no score rows.
QList<AiReportScoreChip*> AiReportWidget::chips() const
{
    return findChildren<AiReportScoreChip*>();
}

void AiReportWidget::pressOpen()
{
    openFullReport(this, m_report);
}

// The builder captures a copy of the report, so it does not depend on the caller's object or on
// the card that opened it.
OrvaneModalRoute* AiReportWidget::openFullReport(QWidget* context, const AiReport& report)
{
    return openAppDialog(context, [report](OrvaneModalRoute&) -> QWidget* {
        OrvaneDialogShellConfig config;
        config.title = report.displayTitle();
        if (!report.score.isEmpty())
            config.subtitle = QStringLiteral("Score ") + report.score;
        config.icon = QStringLiteral("assessment");
        config.accentColor = ThemeHelper::primary;
        config.width = dialogWidth;
        config.maxHeight = dialogMaxHeight;
        config.scrollable = true;
        auto* close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("close"));
        close->setAutoDefault(false);
        close->setCursor(Qt::PointingHandCursor);
        OrvaneApplicationTheme::setButtonStyle(close, ThemeHelper::orvaneDialogCancelButtonStyle());
        // The route is looked up at click time because the button is not yet inside the dialog
        // while it is being built. With no route found, the click does nothing.
        QObject::connect(close, &QPushButton::clicked, close, [close] {
            if (OrvaneModalRoute* route = OrvaneModalRoute::of(close))
                route->pop(QVariant());
        });
        return new OrvaneDialogShell(config, new AiReportBodyWidget(report), {close});
    });
}

// Blocks appear in the order of the calls below, and a part without data gets neither title nor
// content.
AiReportBodyWidget::AiReportBodyWidget(const AiReport& report, QWidget* parent) : QWidget(parent)
{
    auto* layout = column(this, 0);
    // Recording the title next to adding its label keeps blockTitles() in step with what is
    // displayed.
    const auto block = [&](const QString& title, QWidget* content) {
        m_titles.append(title);
        layout->addWidget(aiCardLabel(title, &CustomTextSize::size11, 700, ThemeHelper::textSecondary));
        layout->addSpacing(6);
        layout->addWidget(content);
        layout->addSpacing(14);
    };
    const auto bullets = [](const QStringList& lines) {
        auto* box = new QWidget;
        auto* list = column(box, 3);
        for (const QString& line : lines)
            list->addWidget(bodyText(QStringLiteral("\u2022 ") + line));
        return box;
    };
    if (!report.verdict.isEmpty())
        block(QStringLiteral("Verdict"), bodyText(report.verdict));
    if (!report.summary.isEmpty())
        block(QStringLiteral("Summary"), bodyText(report.summary));
    if (!report.scoreRows.isEmpty()) {
        auto* box = new QWidget;
        auto* rows = column(box, 4);
        // name() gives "#rrggbb" without alpha, so a translucent colour would appear opaque in the
        // HTML.
        const QString dim = ThemeHelper::textSecondary.toQColor().name();
        for (const AiReportScoreRow& row : report.scoreRows) {
            // Texts are escaped because the line is rich text, where a "<" in a label would start
            // a tag. Passing both values to one arg() call fills them in a single pass, so a "%2"
            // inside the label is not taken for a placeholder.
            QString html = QStringLiteral("<span style=\"color: %1; font-weight: 600;\">%2</span>")
                               .arg(dim, aiHtmlEscaped(row.label));
            if (!row.score.isEmpty())
                html += QStringLiteral("&nbsp;&nbsp;") + aiHtmlEscaped(row.score);
            if (!row.note.isEmpty())
                html += QStringLiteral("<span style=\"color: %1;\">&nbsp;&nbsp;\u2014 %2</span>").arg(dim, aiHtmlEscaped(row.note));
            QLabel* line = bodyText(QString());
            line->setObjectName(QStringLiteral("scoreRow"));
            line->setTextFormat(Qt::RichText);
            line->setText(html);
            rows->addWidget(line);
        }
        block(QStringLiteral("Scorecard"), box);
    }
    if (!report.findings.isEmpty())
        block(QStringLiteral("Findings"), bullets(report.findings));
    // A section without lines is dropped together with its title. Untitled ones share the name
    // "Section", so blockTitles() can hold duplicates.
    for (const AiReportSection& section : report.sections) {
        if (!section.lines.isEmpty())
            block(section.title.isEmpty() ? QStringLiteral("Section") : section.title, bullets(section.lines));
    }
    if (!report.recommendations.isEmpty())
        block(QStringLiteral("Recommendations"), bullets(report.recommendations));
    // Takes up spare height, so the blocks stay together at the top.
    layout->addStretch(1);
}

AiDesignBriefWidget::AiDesignBriefWidget(const AiDesignBrief& brief, QWidget* parent) : QWidget(parent)
{
    const QList<AiDesignBriefEntry> entries = brief.orderedEntries();
    if (entries.isEmpty()) {
        makeEmpty(this);
        return;
    }
    auto* layout = column(this, 1, {0, 0, 0, 10});
    const QString dim = ThemeHelper::textSecondary.toQColor().name();
    for (const AiDesignBriefEntry& entry : entries) {
        m_keys.append(entry.key);
        QLabel* line = bodyText(QString());
        line->setTextFormat(Qt::RichText);
        // The paragraph is there for its line height, which QLabel has no property for. The "150%"
        // survives arg() because no digit follows the percent sign. Key "Mood" with value "calm"
        // reads "• Mood: calm".
        line->setText(QStringLiteral("<p style=\"line-height: 150%; margin: 0px;\"><span style=\"color: %1; "
                                     "font-weight: 500;\">\u2022 %2: </span>%3</p>")
                          .arg(dim, aiHtmlEscaped(entry.key), aiHtmlEscaped(entry.value)));
        layout->addWidget(line);
    }
}

// The issues alone decide: a result without any collapses the card even if it carries a summary.
AiCriticFindingsCard::AiCriticFindingsCard(const AiTurnCriticResult& result, QWidget* parent) : QWidget(parent)
{
    if (!result.hasIssues()) {
        makeEmpty(this);
        return;
    }
    auto* outer = column(this, 0);
    auto* card = new AiCardFrame(8, reportWarning.at(0.35), reportWarning.at(0.08));
    outer->addWidget(card);
    auto* layout = column(card, 6, {12, 12, 12, 12});
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(MaterialIcons::label(QStringLiteral("fact_check"), 16, reportWarning));
    header->addWidget(aiCardLabel(QStringLiteral("Review findings"), &CustomTextSize::size12, 700, ThemeHelper::text), 1);
    layout->addLayout(header);
    const QString summary = result.summary.trimmed();
    if (!summary.isEmpty())
        layout->addWidget(aiCardLabel(summary, &CustomTextSize::size11, 400, ThemeHelper::textSecondary));
    // With nine issues the first six are shown and recorded in m_issues; the card gives no hint of
    // the other three.
    for (const AiTurnCriticIssue& issue : result.issues.first(qMin(result.issues.size(), qsizetype(maxIssues)))) {
        const QString text = issueText(issue);
        m_issues.append(text);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // An exact, case-sensitive match: other severities, an empty one included, are drawn as
        // warnings.
        const bool error = issue.severity == u"error";
        row->addWidget(MaterialIcons::label(error ? QStringLiteral("error_outline") : QStringLiteral("warning"), 14,
                                            error ? ThemeHelper::primary : reportWarning),
                       0, Qt::AlignTop);
        row->addWidget(aiCardLabel(text, &CustomTextSize::size11, 400, ThemeHelper::text), 1);
        layout->addLayout(row);
    }
}

// Path "a.cpp" and message "unused" give "a.cpp: unused"; a blank path drops the colon too.
QString AiCriticFindingsCard::issueText(const AiTurnCriticIssue& issue)
{
    const QString label = issue.path.trimmed();
    const QString message = issue.message.trimmed();
    return label.isEmpty() ? message : label + QStringLiteral(": ") + message;
}

AiMetaBadge::AiMetaBadge(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* layout = column(this, 0);
    layout->addWidget(aiCardLabel(label, &CustomTextSize::size10, 600, ThemeHelper::textSecondary, false));
}
