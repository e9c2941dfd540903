#pragma once
// The thirteen toolchain components and which of them each project type needs.

#include <QList>
#include <QString>

enum class OrvaneRuntimeComponent {
    flutterSdk,
    nodeJs,
    npm,
    npx,
    firebaseCli,
    gcloudSdk,
    nextJs,
    threeJs,
    cursorSidecar,
    ripgrep,
    git,
    flutterDoctor,
    androidSdk,
};

namespace OrvaneRuntimeComponents {
QList<OrvaneRuntimeComponent> all();
QString label(OrvaneRuntimeComponent component);
// The required-version label shown with the component ("22.13.1", ">= 2.30.0").
QString requiredVersionLabel(OrvaneRuntimeComponent component);
// "OrvaneRuntimeComponent.nodeJs"
QString textForm(OrvaneRuntimeComponent component);
} // namespace OrvaneRuntimeComponents

class OrvaneRuntimeProfile {
public:
    // The components a project of this type needs, in order. An empty or
    // unknown id counts as a Flutter app.
    static QList<OrvaneRuntimeComponent> componentsFor(const QString& projectTypeId);
    static bool isFlutterProfile(const QString& projectTypeId);

    OrvaneRuntimeProfile() = delete;
};
