/*
 * Turns a list of code issues into clickable rows, or into a line of text when there are none.
 * setIssues discards the old rows, builds one ProblemRow per issue and then shows either the
 * scroll area or the empty text, not both. A row holds a callback with its own copy of the issue;
 * a left click runs it and goes through openIssue to ScrivDiagnosticsBridge. The panel keeps a
 * reference to the session it was given, so that session has to live as long as rows can be
 * clicked.
 */
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"

#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int issueIconSize = 14;
constexpr QRgb informationColour = ThemeRole::informationMark.argb();
constexpr double rowRadius = 6.0;

// Info leaves the switch for the shared return at the end, so a value outside the three
// enumerators also gets the info icon. iconColour falls back the same way, which keeps icon and
// colour in step.
QString issueIconName(CodeIssueType type)
{
    switch (type) {
    case CodeIssueType::error:
        return QStringLiteral("highlight_off");
    case CodeIssueType::warning:
        return QStringLiteral("warning_amber");
    case CodeIssueType::info:
        break;
    }
    return QStringLiteral("info_outline");
}

QColor iconColour(CodeIssueType type)
{
    switch (type) {
    case CodeIssueType::error:
        return OrvanePalette::primary.toQColor();
    case CodeIssueType::warning:
        return OrvanePalette::secondary.toQColor();
    case CodeIssueType::info:
        break;
    }
    return QColor::fromRgba(informationColour);
}

// One clickable issue row with rounded corners; it lights up under the pointer.
class ProblemRow final : public QWidget {
public:
    ProblemRow(const CodeIssue& issue, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("problem-row"));
        setCursor(Qt::PointingHandCursor);
        // With this attribute Qt repaints the row when the pointer enters or leaves it. paintEvent
        // relies on that, because it looks at underMouse() just while painting.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::icon(issueIconName(issue.type), issueIconSize, iconColour(issue.type)).pixmap(issueIconSize));
        // The label is 17 px high and the 14 px icon is aligned to its bottom, so the icon sits 3
        // px below the top of the texts beside it.
        icon->setFixedSize(issueIconSize, issueIconSize + 3);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* location = new QLabel(ProblemsPanelWidget::locationText(issue), this);
        location->setObjectName(QStringLiteral("problem-location"));
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        mono.setPixelSize(11);
        location->setFont(mono);
        location->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.css()));
        row->addWidget(location, 0, Qt::AlignTop);
        auto* message = new QLabel(this);
        message->setObjectName(QStringLiteral("problem-message"));
        message->setTextFormat(Qt::RichText);
        // Rich text is used for the line height, so the message must be escaped first: `<int>` in
        // a message would otherwise be read as a tag and vanish. The percent sign in `135%;` is no
        // place marker, as no digit follows it.
        message->setText(QStringLiteral("<div style=\"line-height: 135%;\">%1</div>").arg(issue.message.toHtmlEscaped()));
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textSecondary.css())
            .arg(TypeScale::small));
        row->addWidget(message, 1, Qt::AlignTop);
        // The row takes the click wherever it lands: a rich-text label would
        // keep it for itself.
        for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(location), static_cast<QWidget*>(message)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the row and released outside it does not count as a click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
        painter.fillPath(shape, ThemeHelper::globalHover.toQColor());
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// m_rowsLayout is built on m_rows, so m_rows must stay declared before it in the class: members
// are initialised in order of declaration.
ProblemsPanelWidget::ProblemsPanelWidget(ControllerIdeSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_empty(new QLabel(this))
    , m_scroll(new QScrollArea(this))
    , m_rows(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_rows))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    m_empty->setObjectName(QStringLiteral("problems-empty"));
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textMuted.css())
        .arg(TypeScale::small));
    m_empty->setContentsMargins(4, 2, 4, 2);
    column->addWidget(m_empty, 0, Qt::AlignTop);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    // This stretch stays the last item of the layout for the panel's whole life. It pushes the
    // rows to the top, and setIssues counts on it being there.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rows);
    m_rows->setAutoFillBackground(false); // setWidget turns it on
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Comes last because it needs both widgets and the stretch in place; it starts the panel in
    // its empty state with a blank text.
    setIssues({}, QString());
}

QString ProblemsPanelWidget::emptyText() const
{
    return m_empty->text();
}

void ProblemsPanelWidget::setIssues(const QList<CodeIssue>& issues, const QString& emptyText)
{
    m_issues = issues;
    m_empty->setText(emptyText);
    // Stops at one item, which is the trailing stretch. With three rows the count goes from 4 to
    // 1.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        // takeAt hands over the layout item but not the widget, so both are disposed of here. The
        // widget goes through deleteLater, so a row whose click led here still exists until its
        // handler has returned.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < issues.size(); ++i) {
        const CodeIssue issue = issues[i];
        // The issue is captured by value, so the click does not depend on the caller's list or on
        // m_issues, which the next call replaces.
        auto* row = new ProblemRow(issue, [this, issue] { openIssue(issue, m_session); }, m_rows);
        // Index i is always in front of the stretch, so the rows keep the order of the list.
        m_rowsLayout->insertWidget(int(i), row);
    }
    m_empty->setVisible(issues.isEmpty());
    m_scroll->setVisible(!issues.isEmpty());
}

QString ProblemsPanelWidget::locationText(const CodeIssue& issue)
{
    if (issue.file.isEmpty())
        return QStringLiteral("Line %1").arg(issue.line);
    return QStringLiteral("%1:%2").arg(issue.file).arg(issue.line);
}

void ProblemsPanelWidget::openIssue(const CodeIssue& issue, ControllerIdeSession& session)
{
    QString path = issue.file;
    if (path.isEmpty())
        path = session.selectedFilePath().value_or(QString());
    if (path.isEmpty())
        return;
    // The flag is true for errors; warnings and infos both pass false.
    ScrivDiagnosticsBridge::navigateToDiagnostic(path, issue.line, issue.column, issue.message,
                                                 issue.type == CodeIssueType::error, session);
}
