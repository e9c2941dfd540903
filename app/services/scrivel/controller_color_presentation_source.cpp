/*
 * Passes a picked colour to the language client of the controller and hands back its answer, or an
 * invalid QVariant when the controller is gone or has no client.
 */
#include "services/scrivel/controller_color_presentation_source.h"

#include "services/lsp/lsp_config.h"
#include "services/scrivel/controller.h"

#include <QCoro/QCoroTask>

QCoro::Task<QVariant> ScrivelControllerColorPresentationSource::getColorPresentation(QString path, QVariantMap range,
                                                                                     QColor color)
{
    const std::shared_ptr<LspConfig> client = m_controller ? m_controller->language().lspConfig() : nullptr;
    if (!client)
        co_return QVariant();
    const QColor rgb = color.toRgb();
    // The channels are fractions from 0 to 1, passed alpha first and red last.
    auto asking = client->getColorPresentation(path, range, rgb.alphaF(), rgb.blueF(), rgb.greenF(), rgb.redF());
    co_return co_await asking;
}
