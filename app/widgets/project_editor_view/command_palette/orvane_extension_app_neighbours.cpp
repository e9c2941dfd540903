/*
 * Puts the question whether a project's extension may run its script to the user, and hands the
 * answer back to the extension host. ensureWired gives the host one neighbours object; its
 * confirmProjectScript builds the wording through question, opens the dialog and waits for it to
 * close. The result has three states: yes, no, or none when nothing was decided.
 */
#include "widgets/project_editor_view/command_palette/orvane_extension_app_neighbours.h"

#include "infra/navigation_service/navigation_service.h"

#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

ConfirmDialogOptions AppOrvaneExtensionHostNeighbours::question(const OrvaneExtensionScriptQuestion& question)
{
    // One file reads "covers the one file of its folder", three read "covers the 3 files of its
    // folder".
    const QString files = question.files == 1 ? u"the one file"_s : u"the %1 files"_s.arg(question.files);
    const QString where =
        question.sandboxed
            ? u"The script runs in a sandbox: it can change this project's files, but not reach the rest of your "
              u"home folder, the program's data or the network."_s
            : u"No sandbox can run on this computer, so the script runs with your permissions and can read and "
              u"change your files."_s;
    ConfirmDialogOptions ask;
    ask.title = questionTitle;
    // One arg call fills all six places in a single pass, so a "%1" inside a title, script or
    // folder name stays as typed. A command without a title is shown by its extension's id.
    ask.message = u"“%1” of the extension %2 runs its script %3. Allowing it covers %4 of its folder %5 as they "
                  u"are now: the script runs from a copy of them, and a change to any of them asks again. Nothing "
                  u"outside that folder is covered. %6 Allow it only when you trust this project."_s
                      .arg(question.commandTitle.isEmpty() ? question.extension.id : question.commandTitle,
                           question.extension.name, question.script, files, question.folder, where);
    ask.confirmLabel = u"Run script"_s;
    ask.cancelLabel = u"Don't allow"_s;
    ask.tone = OrvaneDialogTone::Warning;
    ask.cancelIsDefault = true;
    ask.kindKey = questionKind;
    return ask;
}

QCoro::Task<std::optional<bool>> AppOrvaneExtensionHostNeighbours::confirmProjectScript(
    OrvaneExtensionScriptQuestion question)
{
    // The cast also yields null for a null context, so one test covers a missing screen.
    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context || !context->isVisible())
        co_return std::nullopt;
    OrvaneModalRoute* route = openOrvaneConfirmDialog(context, AppOrvaneExtensionHostNeighbours::question(question));
    if (!route)
        co_return std::nullopt;
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    // Dismissed without an answer: asked again next time.
    if (!result.isValid())
        co_return std::nullopt;
    co_return confirmAnswer(result);
}

void OrvaneExtensionWiring::ensureWired(OrvaneExtensionHost& host)
{
    // The flag belongs to the process, not to the host passed in.
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    host.setNeighbours(std::make_shared<AppOrvaneExtensionHostNeighbours>());
}
