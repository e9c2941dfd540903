/*
 * Shows a log text below an optional row with the preview's address. Both setters compare their
 * input with what is shown and return on equal values, so they can be called repeatedly. A new
 * address gets a new widget in the row, and a new log text is followed by a jump to its end.
 */
#include "widgets/project_editor_view/bottom_panel/preview_logs_panel.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/safe_scrollbar.h"
#include "widgets/preview/preview_url_with_copy.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

PreviewLogsPanel::PreviewLogsPanel(QWidget* parent)
    : QWidget(parent), m_view(new IdeLogOutputView(false, this)), m_urlRow(new QWidget(this))
{
    setObjectName(QStringLiteral("preview-logs-panel"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, OrvanePalette::logBackground.toQColor());
    setPalette(ground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 4, 6);
    m_urlRow->setObjectName(QStringLiteral("preview-url-row"));
    auto* row = new QHBoxLayout(m_urlRow);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Preview"), m_urlRow);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(OrvanePalette::textSecondary.css()).arg(TypeScale::small));
    row->addWidget(label);
    m_urlRow->hide();
    column->addWidget(m_urlRow);
    column->addWidget(m_view, 1);
    m_view->setEmptyText(QStringLiteral("No output yet."));
    new OrvaneScrollEdgeFade(m_view, Qt::Vertical, 36);
    new SafeScrollbar(m_view);
}

void PreviewLogsPanel::setPreviewUrl(const std::optional<QString>& url)
{
    if (url == m_shownUrl)
        return;
    m_shownUrl = url;
    if (m_url) {
        // deleteLater() leaves the old widget alive until the event loop comes round, so it is
        // hidden at once.
        m_url->hide();
        m_url->deleteLater();
        m_url = nullptr;
    }
    if (url) {
        m_url = new PreviewUrlWithCopy(*url, m_urlRow);
        // The cast relies on the constructor giving the row a QHBoxLayout; the stretch factor
        // needs that type, as QLayout's addWidget() has none.
        static_cast<QHBoxLayout*>(m_urlRow->layout())->addWidget(m_url, 1);
    }
    m_urlRow->setVisible(url.has_value());
}

void PreviewLogsPanel::setLogs(const QString& logs)
{
    // Without this test a repeated call with the same text would pull a reader who has scrolled up
    // back to the end.
    if (logs == m_view->logText())
        return;
    m_view->setLogText(logs);
    // The jump waits for the frame so that the new text is laid out. The view could be gone by
    // then, in which case the QPointer is null.
    QPointer<IdeLogOutputView> view(m_view);
    FrameScheduler::instance().addPostFrameCallback(this, [view] {
        if (view)
            view->scrollToEnd();
    });
}
