/*
 * Steps through a list of fonts one event-loop turn at a time, measuring a short text in each. The
 * two first-screen slots add a once-only guard and a shared stop flag. The slots are plain statics
 * with no lock, so their setters, begins and end belong on one thread.
 */
#include "infra/theme_helper/text_style_warmup.h"

#include <QFontMetricsF>
#include <QTimer>

#include <memory>

namespace TextStyleWarmup {

namespace {

// The styles of one first screen, set up once; `ended` once its screen is
// built.
struct FirstScreen {
    std::function<QList<QFont>()> styles;
    bool begun = false;
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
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

void setUpFrom(const std::shared_ptr<const QList<QFont>>& styles, qsizetype next, const std::shared_ptr<bool>& ended)
{
    // A null flag means the run goes to the end. With three styles, `next` takes 0, 1 and 2, and
    // the call with 3 returns without scheduling another turn.
    if (next >= styles->size() || (ended && *ended))
        return;
    (void)QFontMetricsF(styles->at(next)).horizontalAdvance(QStringLiteral("Ag"));
    QTimer::singleShot(0, [styles, next, ended] { setUpFrom(styles, next + 1, ended); });
}

void beginUntil(QList<QFont> styles, std::shared_ptr<bool> ended)
{
    auto shared = std::make_shared<const QList<QFont>>(std::move(styles));
    QTimer::singleShot(0, [shared, ended] { setUpFrom(shared, 0, ended); });
}

void beginOnce(FirstScreen& screen)
{
    // With no styles function set, this returns before `begun` changes, so a later call can still
    // start the run.
    if (screen.begun || !screen.styles)
        return;
    screen.begun = true;
    beginUntil(screen.styles(), screen.ended);
}

} // namespace

void begin(QList<QFont> styles)
{
    beginUntil(std::move(styles), nullptr);
}

void setSignedInHome(std::function<QList<QFont>()> styles)
{
    signedInHome().styles = std::move(styles);
}

void beginSignedInHome()
{
    beginOnce(signedInHome());
}

void endSignedInHome()
{
    *signedInHome().ended = true;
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
