/*
 * Holds one built view and rebuilds it only when the fingerprint changes, returning whether it
 * did.
 */
#include "widgets/project_editor_view/ai_assistant/ai_stream_subtree_cache_widget.h"

#include <QVBoxLayout>

AiStreamSubtreeCacheWidget::AiStreamSubtreeCacheWidget(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

bool AiStreamSubtreeCacheWidget::setContent(const QString& fingerprint, const std::function<QWidget*()>& build)
{
    // Requiring a view means that a build which gave null is tried again, even with the same
    // fingerprint.
    if (m_view && fingerprint == m_fingerprint)
        return false;
    QWidget* view = build ? build() : nullptr;
    delete m_view;
    m_view = view;
    m_fingerprint = fingerprint;
    if (view)
        m_layout->addWidget(view);
    return true;
}
