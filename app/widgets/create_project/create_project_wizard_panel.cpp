/*
 * Builds a titled box from three stacked parts: a header with two labels, a one-pixel divider, and
 * a body that holds the caller's widget. The constructor sets up the whole tree, and the setters
 * and getters go straight to the labels, which hold the only copy of the texts. The box itself is
 * painted by the panel behind its children.
 */
#include "widgets/create_project/create_project_wizard_panel.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double radius = 12.0;

} // namespace

CreateProjectWizardPanel::CreateProjectWizardPanel(const QString& title, const QString& subtitle, QWidget* content,
                                                   std::optional<QMargins> contentPadding, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children, above all the full-width divider, off the painted
    // outline.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(18, 14, 18, 12);
    headerLayout->setSpacing(3);
    m_title = kitLabel(title, 14, 600, ThemeHelper::text, header, {.wordWrap = true});
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_subtitle = kitLabel(subtitle, 12, 400, ThemeHelper::textMuted, header, {.wordWrap = true});
    m_subtitle->setObjectName(QStringLiteral("panelSubtitle"));
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    layout->addWidget(header);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    // A plain child widget paints no background of its own, so the divider shows its palette's
    // Window colour only with this flag on.
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, ThemeHelper::outline.toQColor());
    m_divider->setPalette(dividerPalette);
    layout->addWidget(m_divider);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    // No padding given means zero margins, so the content reaches the edges of the body.
    bodyLayout->setContentsMargins(contentPadding.value_or(QMargins()));
    if (content)
        bodyLayout->addWidget(content);
    // The body takes the spare height, even when content is null and it stays empty.
    layout->addWidget(body, 1);
}

void CreateProjectWizardPanel::setTitle(const QString& title)
{
    m_title->setText(title);
}

void CreateProjectWizardPanel::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

QString CreateProjectWizardPanel::title() const
{
    return m_title->text();
}

QString CreateProjectWizardPanel::subtitle() const
{
    return m_subtitle->text();
}

void CreateProjectWizardPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset puts a 1 px line on whole pixels and keeps it inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, ThemeHelper::panel.at(0.6).toQColor());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.drawPath(box);
}
