/*
 * Holds at most one child, deleting the old one on replacement, and runs a refresh only when the
 * fingerprint differs from the last.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_stream_subtree_cache_widget.h"

#include <QVBoxLayout>

AiStreamSubtreeCacheWidget::AiStreamSubtreeCacheWidget(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void AiStreamSubtreeCacheWidget::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (m_child)
        m_layout->addWidget(m_child);
}

bool AiStreamSubtreeCacheWidget::refreshIf(const QString& fingerprint, const std::function<void()>& refresh)
{
    if (m_fingerprint == fingerprint)
        return false;
    // Stored before the refresh runs, so a nested call with the same fingerprint returns false.
    m_fingerprint = fingerprint;
    ++m_refreshes;
    refresh();
    return true;
}
