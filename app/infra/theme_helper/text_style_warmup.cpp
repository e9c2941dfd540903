#include "infra/theme_helper/text_style_warmup.h"

#include <QFontMetricsF>
#include <QTimer>

#include <memory>

namespace TextStyleWarmup {

namespace {

// The styles of one first screen, set up once.
struct FirstScreen {
    std::function<QList<QFont>()> styles;
    bool begun = false;
};

FirstScreen& signedInHome()
{
    static FirstScreen home;
    return home;
}

FirstScreen& signIn()
{
    static FirstScreen screen;
    return screen;
}

void beginOnce(FirstScreen& screen)
{
    if (screen.begun || !screen.styles)
        return;
    screen.begun = true;
    begin(screen.styles());
}

void setUpFrom(const std::shared_ptr<const QList<QFont>>& styles, qsizetype next)
{
    if (next >= styles->size())
        return;
    (void)QFontMetricsF(styles->at(next)).horizontalAdvance(QStringLiteral("Ag"));
    QTimer::singleShot(0, [styles, next] { setUpFrom(styles, next + 1); });
}

} // namespace

void begin(QList<QFont> styles)
{
    auto shared = std::make_shared<const QList<QFont>>(std::move(styles));
    QTimer::singleShot(0, [shared] { setUpFrom(shared, 0); });
}

void setSignedInHome(std::function<QList<QFont>()> styles)
{
    signedInHome().styles = std::move(styles);
}

void beginSignedInHome()
{
    beginOnce(signedInHome());
}

void setSignIn(std::function<QList<QFont>()> styles)
{
    signIn().styles = std::move(styles);
}

void beginSignIn()
{
    beginOnce(signIn());
}

} // namespace TextStyleWarmup
