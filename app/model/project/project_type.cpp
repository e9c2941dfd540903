#include "model/project/project_type.h"

const QList<ProjectType>& ProjectType::all()
{
    static const QList<ProjectType> types = {
        {"flutter_app", "App", "flutter_skill", {"ux_ui_app_skill"}, true, true},
        {"flutter_game", "Game", "flutter_skill", {"ux_ui_game_skill"}, true, true},
        {"web_premium", "Web Premium", "web_skill", {"ux_ui_web_skill"}, false, false},
        {"web_basic", "Web Basic", "web_skill", {"ux_ui_web_basic_skill"}, false, false},
        {"web_scroll", "Web Cinematic", "web_skill", {"ux_ui_web_cinematic_skill"}, false, false},
    };
    return types;
}

const ProjectType& ProjectType::fromId(const QString& id)
{
    for (const ProjectType& type : all())
        if (type.id == id)
            return type;
    return all().first();
}

bool ProjectType::isWebTypeId(const QString& id)
{
    return id == QLatin1String("web_premium") || id == QLatin1String("web_basic") || id == QLatin1String("web_scroll");
}
