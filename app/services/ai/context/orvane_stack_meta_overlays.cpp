/*
 * Builds the Markdown instruction blocks that follow an agent's task message, chosen by the stack
 * and the Firebase binding. Each block comes from its own function, and a block that does not
 * apply is an empty string. appendAgentOverlays calls all four and alone puts the blank lines
 * between them. A web stack ends up with the web block and the Firebase scope block; any other
 * stack gets the Flutter Firebase block, the scope block and the toolbar table. Nothing is kept
 * between calls.
 */
#include "services/ai/context/orvane_stack_meta_overlays.h"

#include "model/project/project_type.h"
#include "services/ai/context/ai_web_tier_lock_helper.h"
#include "services/project/integration_binding_helper.h"

#include <QStringList>

namespace OrvaneStackMetaHelper {

namespace {

QString stackMetaUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Exact match on the two listed ids; every other id, an unknown or empty one included, gets the
// premium title. A new web type needs its own branch here to be announced under another name.
QString tierTitle(const QString& typeId)
{
    if (typeId == QLatin1String("web_basic"))
        return QStringLiteral("Basic Static Web");
    if (typeId == QLatin1String("web_scroll"))
        return QStringLiteral("Cinematic Web");
    return QStringLiteral("Premium Static Web");
}

} // namespace

QString webStackAgentOverlay(const OrvaneStackMetaModel& meta)
{
    if (!meta.isWeb())
        return QString();
    // The heading uses the id of the resolved ProjectType, while the bullet below and the tier
    // lock take meta.projectTypeId as it stands.
    const QString typeId = ProjectType::fromId(meta.projectTypeId).id;
    // Case-sensitive: every flavour other than "next" is described as static HTML/CSS/JS. The flag
    // changes the heading only; the Next.js bullet at the end is added for both.
    const bool next = meta.webFlavor == QLatin1String("next");
    QStringList lines;
    // For "web_scroll" with flavour "next" this gives "## Cinematic Web stack (binding — Next.js
    // (App Router))".
    lines << QStringLiteral("## ") + tierTitle(typeId) + stackMetaUtf8(" stack (binding \u2014 ") +
                 (next ? QStringLiteral("Next.js (App Router)") : QStringLiteral("static HTML/CSS/JS")) +
                 QLatin1Char(')');
    lines << QStringLiteral("- Project type id: **`") + meta.projectTypeId +
                 stackMetaUtf8("`** \u2014 treat this as authoritative for motion tier.");
    // Trimmed first, so that a bullet of white space alone counts as none and leaves no gap in the
    // list.
    const QString tierLock = AiWebTierLockHelper::bindingBullet(meta.projectTypeId).trimmed();
    if (!tierLock.isEmpty())
        lines << tierLock;
    // An empty element becomes a blank line in the join, which sets the project's identity apart
    // from the working rules.
    lines << QString();
    // The project's own verify command is spliced into the sentence, so the agent reads the tool
    // and that command as one and the same check.
    lines << stackMetaUtf8("- Verify with the **`orvane_verify` custom tool** (no args) \u2014 the same as ") + meta.verifyCommand +
                 stackMetaUtf8(" / Problems + site preview. It is **not an MCP**: do not search MCP servers for verify, and "
                      "do **not** curl the verify bridge or hardcode port 47822.");
    lines << stackMetaUtf8("- Do not run `npm install`, `npm ci` or `yarn install`: dependencies are installed when the site "
                  "preview opens.");
    lines << stackMetaUtf8("- Do not use `dart analyze`, `pub get` or ad-hoc `npm run build` loops to decide the turn is done "
                  "\u2014 the post-verify runs the production build.");
    lines << stackMetaUtf8("- A shell command that exited with code 0 is finished: no polling, no rerun.");
    lines << stackMetaUtf8("- Fix what the verify output lists instead of rerunning the same command.");
    lines << stackMetaUtf8("- Never finish while the site preview is broken or unstyled.");
    lines << stackMetaUtf8("- For Next.js, fix every TypeScript or `next build` failure before finishing.");
    // The join leaves no newline at the end; the distance to the next block is the appender's job.
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString flutterFirebaseAgentOverlay(const OrvaneStackMetaModel& meta)
{
    // The opposite test to the one in webStackAgentOverlay, so one message never carries both
    // blocks.
    if (meta.isWeb())
        return QString();
    // The adjacent literals form one string, so a prompt line ends only where \n is written, and a
    // piece that wraps in mid-sentence must keep its trailing space or two words run together.
    // Tool and argument names in backticks are what the agent will type: a tool renamed elsewhere
    // has to be renamed here too.
    return stackMetaUtf8(
        "## Firebase & integrations (binding \u2014 Flutter)\n"
        "- The user is **not a developer**. Orvane runs Firebase setup itself; the user only chooses a Google "
        "account, connects the app or picks a region in chat. Never send them to the Firebase console, a terminal or "
        "a command-line tool.\n"
        "- Do Firebase work with Orvane's tools on the bound project only, then report what happened in plain "
        "language.\n"
        "- Orvane opens \"Connect Firebase\" itself when sign-in or linking is needed. Ask for a data region in chat "
        "with an `orvane-question` work block carrying the options the tool returned \u2014 never through a region "
        "dialog, and never pick one yourself (do not default to US). After the answer Orvane continues in the same "
        "chat (creates the back end or uploads); never invent a location.\n"
        "- The official Firebase MCP server (`orvane-firebase`) is attached only when the app is linked: use it for "
        "reads, rules validation and docs, on the bound project only.\n"
        "- Orvane tools: `orvane_firebase_storage_upload` puts files in Storage in one call, "
        "`orvane_firebase_services` creates other back ends, `orvane_firebase_deploy` runs after you edit rules or "
        "configuration files.\n"
        "- Storage upload: call it once with `destFolder` and `localPaths`. When the tool returns `needs_region` or "
        "`orvaneQuestion`, emit that question block (or wait when the chat already shows it). Never create buckets "
        "through `gsutil`, `gcloud`, `firebase storage:buckets:create` or `firebase_init`. On failure retry once with "
        "the same arguments; never tell the user to reconnect, to open Support or to fix a domain-ownership issue.\n"
        "- Other back ends go through `orvane_firebase_services` with `services`; ask the region in chat; never ask "
        "the user to enable products in the console.\n"
        "- Never create Firestore, Realtime Database, Storage or Functions without the user confirming in chat; "
        "never default a region silently.\n"
        "- The GitHub integration is \"Coming soon\": do not search MCP for GitHub; leave the host's `gh` unchanged.\n"
        "- Denied Firebase MCP tools, never to be called: `firestore_delete_database`, `auth_update_user`, "
        "`messaging_send_message`, `firebase_logout`, `firebase_list_projects`, `firebase_create_project`, "
        "`firebase_init`, `firebase_get_project`, `firebase_get_environment`, `firebase_update_environment`.\n"
        "- Brand colours and the app title live in `.orvane/brand-identity.json`; honour `matchLogoColors`. When the "
        "user asks for other colours, update the palette and set `matchLogoColors` to false.");
}

QString firebaseProjectScopeOverlay(const std::optional<IntegrationBindingModel>& binding)
{
    const QString heading = stackMetaUtf8("## Firebase project scope (binding \u2014 enforced)\n");
    // A missing binding and one whose resource id is blank come out alike, as an empty id.
    const QString id = binding ? binding->resourceId.trimmed() : QString();
    // Getting past this branch also proves that the binding has a value, so the dereference below
    // needs no test of its own.
    if (id.isEmpty())
        return heading +
               stackMetaUtf8("- This app is not linked to a Firebase project yet; Orvane will open \"Connect Firebase\" when "
                    "Firebase work is needed.\n"
                    "- Do not use the Firebase MCP server or report live Firebase data until the app is linked.\n"
                    "- Never touch other Firebase projects of the same Google account unless the user explicitly "
                    "names one in this turn.");
    const QString name = binding->resourceName.value_or(QString()).trimmed();
    // Name "Shop" with id "shop-1" reads "Shop (`shop-1`)"; without a name the label is the bare
    // id.
    const QString label = name.isEmpty() ? id : name + QStringLiteral(" (`") + id + QStringLiteral("`)");
    // The same trimmed id goes into the label, the FIREBASE_PROJECT value and the closing rule
    // about local files, so the three cannot disagree.
    return heading + QStringLiteral("- The bound project ") + label +
           stackMetaUtf8(" is the **only** project you may read or mutate via Firebase MCP and Orvane Firebase tools for this "
                "app.\n"
                "- Orvane sets `FIREBASE_PROJECT=") +
           id +
           stackMetaUtf8("` on the MCP server: never call `firebase_list_projects` or switch projects.\n"
                "- Do not access, deploy to or summarise other Firebase projects of the same Google account unless "
                "the user explicitly names a different project in this chat turn.\n"
                "- When local files such as `firebase_options.dart` or `.firebaserc` disagree with `") +
           id + stackMetaUtf8("`, the binding is authoritative.");
}

QString orvaneBuilderIdeFeaturesOverlay(const OrvaneStackMetaModel& meta)
{
    if (meta.isWeb())
        return QString();
    // The table rows must stay on consecutive lines, with the blank line before the header, to be
    // read as a Markdown table. The deploy and services tools are also named in
    // flutterFirebaseAgentOverlay; keep the two texts in step.
    return stackMetaUtf8(
        "## Orvane Rezidez IDE (binding \u2014 user-facing product flows)\n"
        "When the user's goal matches one of these, tell them in one short sentence which toolbar button serves it.\n"
        "\n"
        "| Toolbar | When to mention |\n"
        "|---|---|\n"
        "| Firebase | Look at the linked project in the Firebase console; set-up and deploy run through the chat with "
        "`orvane_firebase_services` and `orvane_firebase_deploy` |\n"
        "| Publish | Shipping to the App Store and the Play Store, shipping the back end, the marketplace |\n"
        "| Support | Account, billing and token issues, builder bugs |\n"
        "| Save / cloud sync | Persisting the workspace to the cloud |\n"
        "\n"
        "Examples: pushing Firestore rules \u2192 edit `firestore.rules`, then call `orvane_firebase_deploy` with "
        "`deployFirestoreRules`; shipping to the stores \u2192 Publish; a billing complaint \u2192 Support.");
}

QString appendAgentOverlays(const QString& taskMessage, const OrvaneStackMetaModel& meta,
                            const std::optional<IntegrationBindingModel>& binding)
{
    QString text = taskMessage;
    // The order in the braces is the order in the prompt, and all four texts are built before the
    // first is appended.
    for (const QString& overlay : {webStackAgentOverlay(meta), flutterFirebaseAgentOverlay(meta),
                                   firebaseProjectScopeOverlay(binding), orvaneBuilderIdeFeaturesOverlay(meta)}) {
        // With the separator in front of each overlay, the message does not end in blank lines,
        // and a skipped overlay leaves no double gap.
        if (!overlay.isEmpty())
            text += QStringLiteral("\n\n") + overlay;
    }
    return text;
}

} // namespace OrvaneStackMetaHelper
