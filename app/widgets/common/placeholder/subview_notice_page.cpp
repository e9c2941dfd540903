#include "widgets/common/placeholder/subview_notice_page.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"

#include <QLabel>
#include <QVBoxLayout>

SubviewNoticePage::SubviewNoticePage(const QString& objectName, const QString& title, const QString& notice,
                                     BackDestinationSource& backSource, std::function<void()> onBack, QWidget* parent,
                                     QList<QWidget*> trailing)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, trailing, ThemeHelper::surface, this));
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(32, 24, 32, 24);
    m_body->setSpacing(12);
    QLabel* heading = kitLabel(title, TypeScale::headline, QFont::DemiBold, ThemeHelper::text, this,
                               subviewLineLook);
    heading->setObjectName(QStringLiteral("subviewTitle"));
    m_body->addWidget(heading);
    QLabel* said = kitLabel(notice, TypeScale::lead, QFont::Normal, ThemeHelper::textMuted, this,
                            subviewLineLook);
    said->setObjectName(QStringLiteral("subviewNotice"));
    m_body->addWidget(said);
    column->addLayout(m_body, 1);
}

void SubviewNoticePage::setContent(QWidget* content)
{
    if (m_content) {
        m_body->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content)
        m_body->addWidget(m_content, 1);
}
