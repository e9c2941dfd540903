#include "services/project/orvane_scroll_world_scaffold.h"

#include <QFile>

#include <stdexcept>

namespace OrvaneScrollWorldScaffold {

namespace {

std::function<QString()>& engineSource()
{
    static std::function<QString()> source;
    return source;
}

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Built-in scaffold file unavailable: %1").arg(path).toStdString());
    return QString::fromUtf8(file.readAll());
}

} // namespace

QCoro::Task<QString> loadScrubEngineJs()
{
    if (engineSource())
        co_return engineSource()();
    co_return readResource(QStringLiteral(":/assets/scaffold/web/scrub-engine.js"));
}

QString cinematicMotionPack()
{
    return readResource(QStringLiteral(":/assets/scaffold/web/motion.ts"));
}

void setScrubEngineSource(std::function<QString()> source)
{
    engineSource() = std::move(source);
}

} // namespace OrvaneScrollWorldScaffold
