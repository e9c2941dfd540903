#pragma once
// The skill assets that new Flutter projects' templates come from: the tier
// catalog's entries and the skill content loader's texts.

#include "services/project/scaffold/flutter_project_template_helper.h"

class OrvaneSkillContentLoader;

class OrvaneFlutterTemplateSkillSource final : public FlutterProjectTemplateHelper::SkillSource {
public:
    // `loader` must outlive the source.
    explicit OrvaneFlutterTemplateSkillSource(OrvaneSkillContentLoader& loader) : m_loader(loader) {}

    QList<FlutterProjectTemplateHelper::AssetEntry> tieredAssetsFor(const QString& typeId,
                                                                    const QString& skillId) override;
    QCoro::Task<QString> loadString(QString assetPath) override;

private:
    OrvaneSkillContentLoader& m_loader;
};
