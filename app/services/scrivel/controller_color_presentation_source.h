#pragma once
// The colour presentations of the controller's language server: a picked
// colour is asked of the server the controller is attached to. Without one
// there is no presentation, so applying the colour changes nothing.

#include "services/scrivel/color_editing.h"

#include <QPointer>

class ScrivelController;

class ScrivelControllerColorPresentationSource final : public ScrivelColorPresentationSource {
public:
    explicit ScrivelControllerColorPresentationSource(ScrivelController* controller) : m_controller(controller) {}
    QCoro::Task<QVariant> getColorPresentation(QString path, QVariantMap range, QColor color) override;

private:
    QPointer<ScrivelController> m_controller;
};
