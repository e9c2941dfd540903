#include "widgets/project_editor_view/bottom_panel/preview_logs_panel.h"

#include "infra/theme_helper/orvane_palette.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/safe_scrollbar.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include <QPointer>
#include <QVBoxLayout>

PreviewLogsPanel::PreviewLogsPanel(QWidget* parent) : QWidget(parent), m_view(new IdeLogOutputView(false, this))
{
    setObjectName(QStringLiteral("preview-logs-panel"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, OrvanePalette::logBackground.toQColor());
    setPalette(ground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 4, 6);
    column->addWidget(m_view);
    m_view->setEmptyText(QStringLiteral("No output yet."));
    new OrvaneScrollEdgeFade(m_view, Qt::Vertical, 36);
    new SafeScrollbar(m_view);
}

void PreviewLogsPanel::setLogs(const QString& logs)
{
    if (logs == m_view->logText())
        return;
    m_view->setLogText(logs);
    QPointer<IdeLogOutputView> view(m_view);
    FrameScheduler::instance().addPostFrameCallback(this, [view] {
        if (view)
            view->scrollToEnd();
    });
}
