#include "infra/theme_helper/text_style_warmup.h"

#include <QFontMetricsF>
#include <QTimer>

#include <memory>

namespace TextStyleWarmup {

namespace {

struct SignedInHome {
    std::function<QList<QFont>()> styles;
    bool begun = false;
};

SignedInHome& signedInHome()
{
    static SignedInHome home;
    return home;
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
    SignedInHome& home = signedInHome();
    if (home.begun || !home.styles)
        return;
    home.begun = true;
    begin(home.styles());
}

} // namespace TextStyleWarmup
