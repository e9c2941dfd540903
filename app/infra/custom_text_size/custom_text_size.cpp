#include "infra/custom_text_size/custom_text_size.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace {
CustomTextSize::HeightSource& installedSource()
{
    static CustomTextSize::HeightSource source;
    return source;
}
} // namespace

void CustomTextSize::setHeightSource(HeightSource source)
{
    installedSource() = std::move(source);
}

double CustomTextSize::heightOf()
{
    if (const HeightSource& source = installedSource())
        return source();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0.0;
}
