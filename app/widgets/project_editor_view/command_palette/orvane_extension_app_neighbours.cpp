#include "widgets/project_editor_view/command_palette/orvane_extension_app_neighbours.h"

#include "infra/navigation_service/navigation_service.h"

#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

ConfirmDialogOptions AppOrvaneExtensionHostNeighbours::question(const OrvaneExtensionManifest& extension,
                                                                const QString& commandTitle, const QString& script)
{
    ConfirmDialogOptions ask;
    ask.title = questionTitle;
    ask.message = u"“%1” of the extension %2 runs the script %3 from this project's folder on this computer. "
                  u"Allow it only when you trust this project. You are asked again when the script changes."_s
                      .arg(commandTitle.isEmpty() ? extension.id : commandTitle, extension.name, script);
    ask.confirmLabel = u"Run script"_s;
    ask.cancelLabel = u"Don't allow"_s;
    ask.tone = OrvaneDialogTone::Warning;
    ask.cancelIsDefault = true;
    ask.kindKey = questionKind;
    return ask;
}

QCoro::Task<std::optional<bool>> AppOrvaneExtensionHostNeighbours::confirmProjectScript(
    OrvaneExtensionManifest extension, QString commandTitle, QString script)
{
    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context || !context->isVisible())
        co_return std::nullopt;
    OrvaneModalRoute* route = openOrvaneConfirmDialog(context, question(extension, commandTitle, script));
    if (!route)
        co_return std::nullopt;
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    // Dismissed without an answer: asked again next time.
    if (!result.isValid())
        co_return std::nullopt;
    co_return confirmAnswer(result);
}

void OrvaneExtensionWiring::ensureWired()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    OrvaneExtensionHost::instance().setNeighbours(std::make_shared<AppOrvaneExtensionHostNeighbours>());
}
