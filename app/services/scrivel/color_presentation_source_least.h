#pragma once
// Stands for the language server's colour presentations until the client
// asks them: no presentation, so applying a picked colour changes nothing.

#include "services/scrivel/color_editing.h"

class ScrivelColorPresentationSourceLeast : public ScrivelColorPresentationSource {
public:
    QCoro::Task<QVariant> getColorPresentation(QString path, QVariantMap range, QColor color) override;
};
