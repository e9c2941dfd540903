/*
 * Answers each request with an invalid QVariant, ignoring path, range and colour.
 */
#include "services/scrivel/color_presentation_source_least.h"

#include <QCoro/QCoroTask>

QCoro::Task<QVariant> ScrivelColorPresentationSourceLeast::getColorPresentation(QString, QVariantMap, QColor)
{
    co_return QVariant();
}
