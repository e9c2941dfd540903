#include "services/ai/tools/ai_web_project_checks.h"

#include "services/project/project_disk_sync_helper.h"

namespace {

class NoWebProjectChecks final : public AiWebProjectChecks {
public:
    bool isWebProjectRoot(const QString& folder) override { return ProjectDiskSyncHelper::isWebProjectRoot(folder); }
    QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString, std::optional<QMap<QString, QString>>) override
    {
        co_return QList<AnalyzerDiagnosticModel>{};
    }
};

std::shared_ptr<AiWebProjectChecks>& current()
{
    static std::shared_ptr<AiWebProjectChecks> checks = std::make_shared<NoWebProjectChecks>();
    return checks;
}

} // namespace

AiWebProjectChecks& AiWebProjectChecks::installed()
{
    return *current();
}

void AiWebProjectChecks::install(std::shared_ptr<AiWebProjectChecks> checks)
{
    current() = checks ? std::move(checks) : std::make_shared<NoWebProjectChecks>();
}
