#include "services/runtime/orvane_runtime_profile.h"

#include "infra/app_constant/app_constant.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"

namespace {
struct Row {
    OrvaneRuntimeComponent component;
    const char* name;
    const char* label;
};
constexpr Row componentRows[] = {
    {OrvaneRuntimeComponent::flutterSdk, "flutterSdk", "Flutter SDK"},
    {OrvaneRuntimeComponent::nodeJs, "nodeJs", "Node.js"},
    {OrvaneRuntimeComponent::npm, "npm", "npm"},
    {OrvaneRuntimeComponent::npx, "npx", "npx"},
    {OrvaneRuntimeComponent::firebaseCli, "firebaseCli", "Firebase CLI"},
    {OrvaneRuntimeComponent::gcloudSdk, "gcloudSdk", "Cloud tools"},
    {OrvaneRuntimeComponent::nextJs, "nextJs", "Next.js"},
    {OrvaneRuntimeComponent::threeJs, "threeJs", "Three.js"},
    {OrvaneRuntimeComponent::cursorSidecar, "cursorSidecar", "AI assistant"},
    {OrvaneRuntimeComponent::ripgrep, "ripgrep", "Ripgrep"},
    {OrvaneRuntimeComponent::git, "git", "Git"},
    {OrvaneRuntimeComponent::flutterDoctor, "flutterDoctor", "Flutter Doctor"},
    {OrvaneRuntimeComponent::androidSdk, "androidSdk", "Android SDK"},
};
} // namespace

QList<OrvaneRuntimeComponent> OrvaneRuntimeComponents::all()
{
    QList<OrvaneRuntimeComponent> list;
    for (const Row& row : componentRows)
        list << row.component;
    return list;
}

QString OrvaneRuntimeComponents::label(OrvaneRuntimeComponent component)
{
    return QString::fromUtf8(componentRows[static_cast<int>(component)].label);
}

QString OrvaneRuntimeComponents::textForm(OrvaneRuntimeComponent component)
{
    return QStringLiteral("OrvaneRuntimeComponent.") + QString::fromLatin1(componentRows[static_cast<int>(component)].name);
}

QString OrvaneRuntimeComponents::requiredVersionLabel(OrvaneRuntimeComponent component)
{
    switch (component) {
    case OrvaneRuntimeComponent::flutterSdk:
        return AppConstant::flutterVersion;
    case OrvaneRuntimeComponent::nodeJs:
    case OrvaneRuntimeComponent::npm:
    case OrvaneRuntimeComponent::npx:
        return AppConstant::nodeVersion;
    case OrvaneRuntimeComponent::firebaseCli:
        return QStringLiteral(">= ") + AppConstant::firebaseCliMinVersion;
    case OrvaneRuntimeComponent::gcloudSdk:
        return QStringLiteral("latest");
    case OrvaneRuntimeComponent::nextJs:
        return AppConstant::nextVersion;
    case OrvaneRuntimeComponent::threeJs:
        return AppConstant::threeVersion;
    case OrvaneRuntimeComponent::cursorSidecar:
        return BundledCursorSidecarHelper::expectedVersion;
    case OrvaneRuntimeComponent::ripgrep:
        return AppConstant::ripgrepVersion;
    case OrvaneRuntimeComponent::git:
        return QStringLiteral(">= ") + AppConstant::gitMinVersion;
    case OrvaneRuntimeComponent::flutterDoctor:
        return QStringLiteral("stable");
    case OrvaneRuntimeComponent::androidSdk:
        return QStringLiteral("cmdline-tools");
    }
    return {};
}

bool OrvaneRuntimeProfile::isFlutterProfile(const QString& projectTypeId)
{
    static const QStringList web{QStringLiteral("web_basic"), QStringLiteral("web_premium"), QStringLiteral("web_scroll")};
    return !web.contains(projectTypeId);
}

QList<OrvaneRuntimeComponent> OrvaneRuntimeProfile::componentsFor(const QString& projectTypeId)
{
    using C = OrvaneRuntimeComponent;
    if (isFlutterProfile(projectTypeId))
        return {C::flutterSdk, C::flutterDoctor, C::androidSdk, C::firebaseCli, C::gcloudSdk, C::cursorSidecar, C::ripgrep, C::git};
    return {C::nodeJs, C::npm, C::npx, C::nextJs, C::threeJs, C::cursorSidecar, C::ripgrep, C::git};
}
