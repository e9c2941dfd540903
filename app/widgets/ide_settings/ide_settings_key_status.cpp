#include "widgets/ide_settings/ide_settings_key_status.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/ide_settings/cursor_key_fingerprint_least.h"
#include "widgets/ide_settings/ide_settings_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

bool AssignedApiKeyStatus::keyIsSet(const std::optional<QString>& key)
{
    return key && !key->trimmed().isEmpty();
}

AssignedApiKeyStatus::AssignedApiKeyStatus(bool administrator, const std::optional<QString>& key, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AssignedApiKeyStatus"));
    const bool set = keyIsSet(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* text = CollaborationUi::label(IdeSettingsDialog::apiKeyStatusText(administrator, set), 13, 400,
                                          ThemeHelper::textSecondary, this);
    text->setObjectName(QStringLiteral("AssignedApiKeyText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* box = new QLabel(set ? cursorKeyFingerprintLeast(*key) : QStringLiteral("No key assigned"), this);
    box->setObjectName(QStringLiteral("AssignedApiKeyFingerprint"));
    box->setTextFormat(Qt::PlainText);
    box->setStyleSheet(QStringLiteral("QLabel#AssignedApiKeyFingerprint { color: %1; background: %2; border: 1px solid %3;"
                                      " border-radius: 8px; padding: 10px 12px; font-family: 'JetBrains Mono', monospace;"
                                      " font-size: %4px; }")
                           .arg(ThemeHelper::text.css(), ThemeHelper::surface.css(), ThemeHelper::outline.css())
                           .arg(TypeScale::small));
    column->addWidget(box);
    column->addStretch(1);
}
