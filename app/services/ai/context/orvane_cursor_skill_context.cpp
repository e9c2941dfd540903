/*
 * Builds the private standards text for one agent turn as plain strings and writes nothing to
 * disk. loadPrivateContext cleans the skill ids and derives two flags, web and Next.js, from the
 * project type and root. Without ids it returns at once and leaves the prompt object alone; with
 * ids it first waits for the prompt to load, then joins its instruction with the verify policy and
 * the web design bar. The two policy functions keep no state, so the same arguments give the same
 * text.
 */
#include "services/ai/context/orvane_cursor_skill_context.h"

#include "model/project/project_type.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "services/ai/context/orvane_skill_system_prompt.h"
#include "services/preview/next_project_helper.h"

namespace OrvaneCursorSkillSyncHelper {

namespace {

QString skillContextUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Keeps the first occurrence of an id and the order given: " a", "b", "a " and "" become "a", "b".
// Trimming comes before the duplicate check, so ids that differ only in outer blanks count as one.
QStringList cleanIds(const QStringList& ids)
{
    QStringList kept;
    for (const QString& id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept.append(trimmed);
    }
    return kept;
}

// Shared by the Cinematic and Basic bars. The Premium bar ends with a longer wording of its own,
// so a change here does not reach it.
const char* const materialiseBan = "- Never materialise the standards as project skills under `.cursor/skills/`.";

} // namespace

// `next` matters only when `web` is true; a Flutter project gets the same text for either value.
// The flags choose the tool named in the first bullet and the ending of the second, while the
// remaining bullets are common to both kinds.
QString verifyPolicy(bool next, bool web)
{
    QString tool;
    QString after = QStringLiteral("- After feature/edit work: re-run verify;");
    if (web) {
        // With `next` the tool reads "web check + next build", otherwise "web check"; the closing
        // backtick is added after the choice, so both variants stay balanced Markdown code.
        tool = skillContextUtf8("`orvane_verify` custom tool (not MCP) / `") +
               (next ? QStringLiteral("web check + next build") : QStringLiteral("web check")) + QLatin1Char('`');
        after += QStringLiteral(" for Next.js Orvane also runs `next build` before the turn can finish.");
    } else {
        tool = QStringLiteral("`dart analyze`");
        after += QStringLiteral(" for Flutter coding turns also run full `flutter test` (`test/` + `integration_test/` "
                                "when present) and add/update unit + widget tests under `test/` plus integration "
                                "tests under `integration_test/` when E2E applies.");
    }
    QStringList lines;
    // The empty string after the heading becomes a blank line once the list is joined with line
    // breaks, which keeps the heading apart from the bullets.
    lines << skillContextUtf8("## Orvane verify policy (Orvane Rezidez \u2014 private)") << QString();
    lines << QStringLiteral("- Before feature/edit work: run project verify (") + tool + QStringLiteral(") and fix failures.");
    lines << after;
    lines << skillContextUtf8("- After meaningful code changes, update the root `README.md` in the same turn (project handbook: "
                  "overview, stack, getting started, structure, features, scripts), reading it first; skip this when "
                  "the user asked not to touch docs or the turn made no project-source edits.");
    lines << skillContextUtf8("- Never finish a turn with analyzer errors or warnings, failing tests, or missing coverage for "
                  "changed behaviour.");
    lines << skillContextUtf8("- HARD BAN: never create or edit `.cursor/skills/**`, `AGENTS.md`, `.cursor/AGENTS.md` or "
                  "`.cursor/rules/**` for Orvane's standards; never copy, zip or export skill docs to Downloads, "
                  "Desktop, Documents or any folder outside the project. The standards stay in this chat and are "
                  "applied by editing the site or app source.");
    return lines.join(QLatin1Char('\n'));
}

QString webDesignPolicyFor(const QString& projectTypeId)
{
    // The id is resolved through ProjectType first, so the comparisons below see the resolved type
    // and not the caller's spelling.
    const QString type = ProjectType::fromId(projectTypeId).id;
    QStringList lines;
    if (type == QLatin1String("web_scroll")) {
        lines << skillContextUtf8("## Orvane Cinematic Web design bar (scroll-world \u2014 private)") << QString();
        lines << skillContextUtf8("- The user chose Cinematic Web (`web_scroll`): the scroll-scrubbed fly-through is mandatory.");
        lines << skillContextUtf8("- Forbidden: `product-scroll`, a pinned crossfade hero, the marquee+FAQ stack, `data-pin-story`.");
        lines << skillContextUtf8("- Real estate, hospitality and agencies ship `mountScrollWorld` with photoreal `generate_image` "
                      "stills \u2014 not Premium pin theatre and not SVG/CSS shape placeholders.");
        lines << skillContextUtf8("- Light GSAP on overlay chrome only; the scrub engine owns the scroll-driven story.");
        lines << skillContextUtf8(materialiseBan);
    } else if (type == QLatin1String("web_basic")) {
        lines << skillContextUtf8("## Orvane Basic Web design bar (Orvane Rezidez \u2014 private)") << QString();
        lines << skillContextUtf8("- The user chose Basic Static Web (`web_basic`): light GSAP reveals only.");
        lines << skillContextUtf8("- Never upgrade to Premium pin/hscroll/stack or to the Cinematic scroll-world scrub.");
        lines << skillContextUtf8("- One composition for the first viewport, not a dashboard of cards.");
        lines << skillContextUtf8("- Calm hierarchy, solid type, real imagery; no generic purple gradients.");
        lines << skillContextUtf8(materialiseBan);
    } else {
        // Premium is the fallback: a resolved id other than web_scroll or web_basic ends here, not
        // just web_premium. A new web tier therefore needs its own branch above, or it would be
        // told to use full cinematic GSAP.
        lines << skillContextUtf8("## Orvane Premium Web design bar (Orvane Rezidez \u2014 private)") << QString();
        lines << skillContextUtf8("- The user chose Premium Static Web (`web_premium`): full cinematic GSAP is mandatory.");
        lines << skillContextUtf8("- Never downgrade to Basic fade-up-only or simple static when the brief is calm.");
        lines << skillContextUtf8("- Never replace it with the Cinematic scroll-world scrub (a different tier).");
        lines << skillContextUtf8("- One composition for the first viewport.");
        lines << skillContextUtf8("- The brand or product name is the hero-level signal, with one short headline and one "
                      "call-to-action group.");
        lines << skillContextUtf8("- A real visual anchor; no generic purple gradients or card collages.");
        lines << skillContextUtf8("- Expressive typography and atmospheric backgrounds over flat single-colour panels.");
        lines << skillContextUtf8("- A motion throughline in which sections hand off (background morph, motif, progress), not one "
                      "showpiece block plus fade-ups.");
        lines << skillContextUtf8("- Never materialise this bar, or any family or recipe, as a project skill under "
                      "`.cursor/skills/`.");
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<OrvaneCursorSkillContext> loadPrivateContext(OrvaneSkillSystemPrompt& prompt, bool fullContext,
                                                         QString projectRoot, QString projectTypeId,
                                                         const AiSkillTurnSignals& signals, QStringList skillIds,
                                                         int skillBudget, std::optional<AiTurnPlan> turnPlan)
{
    // Copied before the first suspension: the caller's signals may be gone.
    const AiSkillTurnSignals turnSignals = signals;
    // The cleaned list is used for the loading, for the instruction and in the result, so the
    // caller gets back exactly the ids the text was built from.
    const QStringList ids = cleanIds(skillIds);
    // A substring test on the raw type id, regardless of case: "web_basic" and "Web_Scroll" both
    // count as web, and an id without "web" is treated as Flutter.
    const bool web = projectTypeId.toLower().contains(QLatin1String("web"));
    // The order of the tests matters: the folder is examined only for a web type with a root that
    // is not blank.
    const bool next = web && !projectRoot.trimmed().isEmpty() && NextProjectHelper::isNextProjectPath(projectRoot);
    if (ids.isEmpty()) {
        // A turn without skills needs no loading, so this path never suspends. It leaves out the
        // design bar even for a web project.
        const QString text = turnSignals.codingTurn ? verifyPolicy(next, web).trimmed() : QString();
        co_return OrvaneCursorSkillContext{text, ids};
    }
    // One of the three flags is enough to ask for the full context; the caller's argument cannot
    // switch off what the turn's signals request.
    const bool full = fullContext || turnSignals.fullSkillContext || turnSignals.fullDesignContext;
    // The plan is moved into the call and must not be read after this line.
    auto loading = prompt.ensureLoadedForTurnSet(full, projectRoot, projectTypeId, turnSignals, ids, skillBudget,
                                                 std::move(turnPlan));
    co_await loading;
    QStringList parts;
    // Must follow the wait above, since the instruction is read from what the prompt has loaded by
    // then.
    parts << prompt.instructionForSkillIds(projectTypeId, ids).trimmed();
    if (turnSignals.codingTurn)
        parts << verifyPolicy(next, web).trimmed();
    if (web)
        parts << webDesignPolicyFor(projectTypeId).trimmed();
    // An empty part would otherwise leave a doubled gap in the joined text. QString() compares
    // equal to an empty string, so trimmed parts with nothing left are removed too.
    parts.removeAll(QString());
    co_return OrvaneCursorSkillContext{parts.join(QStringLiteral("\n\n")), ids};
}

} // namespace OrvaneCursorSkillSyncHelper
