#include "widgets/project_editor_view/ai_assistant/work_log/ai_sealed_activity_host_widget.h"

#include <QVBoxLayout>

AiSealedActivityHostWidget::AiSealedActivityHostWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AiSealedActivityHostWidget::setInputs(const QString& sealId, bool live, const Builder& builder)
{
    // Kept content serves only a host that is not live, for the seal id it
    // was built for; new inputs that are live, or follow live ones, or carry
    // another seal id, drop it.
    if (!live && m_content && m_sealedFor == sealId)
        return;
    QWidget* built = builder(m_content);
    if (built != m_content) {
        delete m_content;
        m_content = built;
        if (m_content)
            layout()->addWidget(m_content);
    }
    m_sealedFor = live ? std::nullopt : std::optional<QString>(sealId);
}
