/*
 * Keeps a vertical layout in step with a keyed list of children, reusing the view of a key that
 * stays and deleting the views of keys that are gone.
 */
#include "widgets/project_editor_view/ai_assistant/ai_chat_viewport_lazy_column_widget.h"

#include <QVBoxLayout>

AiChatViewportLazyColumnWidget::AiChatViewportLazyColumnWidget(const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(options.gap));
}

void AiChatViewportLazyColumnWidget::setChildren(const QList<Child>& children)
{
    QHash<QString, QWidget*> views;
    QStringList order;
    for (const Child& child : children) {
        // With a repeated key the first child wins.
        if (views.contains(child.key))
            continue;
        // Taking the view out of m_views marks it as handled; what remains there after the loop
        // has no child any more and is deleted.
        QWidget* existing = m_views.take(child.key);
        QWidget* view = child.build ? child.build(existing) : existing;
        if (existing && view != existing)
            delete existing;
        if (!view)
            continue;
        views.insert(child.key, view);
        order.append(child.key);
    }
    for (QWidget* gone : std::as_const(m_views))
        delete gone;
    m_views = views;
    m_order = order;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* view = m_views.value(order[i]);
        // Views already in place are left alone, so an unchanged list causes no layout moves.
        const int at = m_layout->indexOf(view);
        if (at != i) {
            if (at >= 0)
                m_layout->removeWidget(view);
            m_layout->insertWidget(i, view);
        }
    }
}
