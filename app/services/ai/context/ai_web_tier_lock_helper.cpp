// The motion-tier lock texts of web projects.
#include "services/ai/context/ai_web_tier_lock_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "model/project/project_type.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/ai/context/ai_project_stack_helper.h"

#include <QStringList>

namespace AiWebTierLockHelper {

QString webTierId(const QString& projectTypeId)
{
    const QString id = ProjectType::fromId(projectTypeId).id;
    return ProjectType::isWebTypeId(id) ? id : QString();
}

QString tierSwitchSentence()
{
    return QString::fromUtf8("To use a different motion tier, the user must change project type in Orvane Rezidez "
                             "— never silently switch tiers in code.");
}

QString scrollWorldRuleBlock()
{
    return QString::fromUtf8(
        "**NOT scroll-world (forbidden on `web_scroll`):** the `product-scroll` family,\n"
        "pinned crossfade hero chapters, `data-pin-story`, the benefits → marquee → FAQ →\n"
        "newsletter marketing stack, `demos/cinematic_product_scroll/`, or any Premium\n"
        "pin/hscroll information architecture.\n"
        "**PowerPoint / slide-deck fakes (forbidden):** a custom GSAP `ScrollTrigger` pin\n"
        "with Ken Burns on static images, `data-scene-dot` progress pills, caption\n"
        "carousels that swap per slide, a reimplemented `mountScrollWorld` in\n"
        "`lib/scrollWorld.ts` without the vendor `scrub-engine.js` — that is a slideshow,\n"
        "not cinematic web.\n"
        "**IS scroll-world:** copy `templates/scrub-engine.js.txt` → `public/js/scrub-engine.js`,\n"
        "call the vendor `mountScrollWorld({ sections, connectors })`, scroll-scrub\n"
        "dive/connector MP4 clips (or stills-ready with the same engine), photoreal scene\n"
        "stills, one continuous camera flight — real estate / hospitality / agency included.");
}

QString greenfieldParagraph(const QString& projectTypeId)
{
    const QString tier = webTierId(projectTypeId);
    if (tier == u"web_scroll")
        return QString::fromUtf8("**Tier lock — Cinematic Web (`web_scroll`):** ship scroll-scrubbed fly-through\n"
                                 "(`mountScrollWorld` + scene stills). Do **not** downgrade to a static marketing\n"
                                 "site or Premium GSAP pin/hscroll. Do **not** upgrade to Premium theater instead\n"
                                 "of scrub.\n\n")
               + scrollWorldRuleBlock() + QStringLiteral("\n\n") + tierSwitchSentence();
    if (tier == u"web_basic")
        return QString::fromUtf8("**Tier lock — Basic Static Web (`web_basic`):** ship light GSAP reveals only\n"
                                 "(`data-reveal` / `standard` intensity). Do **not** upgrade to Premium pin/hscroll/stack\n"
                                 "or Cinematic scroll-world. ")
               + tierSwitchSentence();
    if (tier == u"web_premium")
        return QString::fromUtf8("**Tier lock — Premium Static Web (`web_premium`):** ship full cinematic GSAP "
                                 "(pin/hscroll/stack\n"
                                 "+ motion throughline). Do **not** downgrade to Basic fade-up-only or \"simple static\"\n"
                                 "layouts. Do **not** replace with Cinematic scroll-world scrub. ")
               + tierSwitchSentence();
    return QString();
}

QString bindingBullet(const QString& projectTypeId)
{
    const QString tier = webTierId(projectTypeId);
    if (tier == u"web_scroll")
        return QStringLiteral("- **Tier lock (`web_scroll`):** scroll-world fly-through is mandatory. ")
               + QString(scrollWorldRuleBlock()).replace(QLatin1Char('\n'), QLatin1Char(' '))
               + QStringLiteral(" Do not downgrade to Basic static or Premium GSAP pin/hscroll. ") + tierSwitchSentence();
    if (tier == u"web_basic")
        return QStringLiteral("- **Tier lock (`web_basic`):** light GSAP reveals only. Do not upgrade to Premium "
                              "pin/hscroll/stack or Cinematic scroll-world. ")
               + tierSwitchSentence();
    if (tier == u"web_premium")
        return QStringLiteral("- **Tier lock (`web_premium`):** Premium cinematic GSAP (pin/hscroll/stack + "
                              "throughline) is mandatory. Do not downgrade to Basic fade-up-only or Cinematic "
                              "scroll-world scrub. ")
               + tierSwitchSentence();
    return QString();
}

QString stackSectionSuffix(const QString& projectTypeId)
{
    const QString tier = webTierId(projectTypeId);
    if (tier == u"web_scroll")
        return QString::fromUtf8("\n**Tier lock:** user chose Cinematic scroll-world — never downgrade to Basic or "
                                 "Premium GSAP.\n\n")
               + scrollWorldRuleBlock();
    if (tier == u"web_basic")
        return QString::fromUtf8("\n**Tier lock:** user chose Basic — never upgrade to Premium or Cinematic motion.");
    if (tier == u"web_premium")
        return QString::fromUtf8(
            "\n**Tier lock:** user chose Premium — never downgrade to Basic or Cinematic scroll-world.");
    return QString();
}

} // namespace AiWebTierLockHelper

namespace AiGreenfieldWebPlanHelper {

namespace {

// The most files a project may hold and still count as greenfield.
constexpr int greenfieldMaxFiles = 6;

QString blankCanvasParagraph(const QString& firstItem, const QString& verifyCommand)
{
    return QStringLiteral("The project starts as a blank white canvas (`data-orvane-blank-canvas`) with no preset "
                          "widgets. Complete **only the first open to-do item** in this turn (%1), then run `%2`. "
                          "Remove the blank-canvas marker when you add real UI.")
        .arg(firstItem, verifyCommand);
}

} // namespace

bool shouldChunkPlan(int projectFileCount, const QString& projectTypeId, const QString& prompt)
{
    static const JsRegex greenfieldWebPattern(
        u"\\b(build|create|make|design)\\b.{0,40}\\b(website|web\\s*site|landing|marketing\\s*site|real\\s*estate|"
        u"portfolio|homepage|site)\\b",
        JsRegex::CaseInsensitive);
    return AiProjectStackHelper::isWebStack(projectTypeId) && projectFileCount <= greenfieldMaxFiles
           && greenfieldWebPattern.hasMatch(jsTrim(prompt));
}

QString harnessOverlay(const QString& projectTypeId)
{
    const QString tier = ProjectType::fromId(projectTypeId).id;
    const QString verify = AiAnalyzerHelper::verifyCommandFor(projectTypeId);
    const QString lock = AiWebTierLockHelper::greenfieldParagraph(projectTypeId);
    QStringList blocks;
    if (tier == u"web_scroll") {
        blocks << QStringLiteral("## Orvane greenfield Cinematic Web (binding \u2014 scroll-world REQUIRED)")
               << QStringLiteral("The user chose **Cinematic Web** (`web_scroll`). Ship a scroll-scrubbed fly-through "
                                 "world site \u2014 one continuous camera flight through generated scene stills. This "
                                 "applies to every Cinematic project (real estate, hospitality, agency, portfolio, "
                                 "product) unless the user explicitly asks to change project tier.")
               << lock << AiWebTierLockHelper::scrollWorldRuleBlock()
               << QStringLiteral("**Do NOT** substitute Premium `product-scroll` / pin-chapter layouts for "
                                 "scroll-world.")
               << QStringLiteral("The project starts as a blank white canvas (`data-orvane-blank-canvas`). Complete "
                                 "**only the first open to-do item** in this turn (journey + stills + scrub engine), "
                                 "then run `%1`. Remove the blank-canvas marker when you add real UI.")
                      .arg(verify)
               << QStringLiteral("Follow `ux_ui_web_cinematic_skill`: extend the pre-shipped `lib/scrollWorldConfig.ts` "
                                 "with photoreal stills (`generate_image`) and dive/connector MP4s \u2014 never "
                                 "`lib/scrollWorld.ts` or GSAP pin + Ken Burns. Light GSAP on the chrome only. Orvane "
                                 "continues in follow-up turns.");
    } else if (tier == u"web_basic") {
        blocks << QStringLiteral("## Orvane greenfield Basic Static Web (binding)")
               << QStringLiteral("The user chose **Basic Static Web** (`web_basic`).") << lock
               << blankCanvasParagraph(QStringLiteral("design from families + recipes + light GSAP reveals"), verify)
                      + QStringLiteral(" Do not invent a generic marketing shell \u2014 design for this business. "
                                       "Orvane continues in follow-up turns.");
    } else {
        blocks << QStringLiteral("## Orvane greenfield Premium Static Web (binding)")
               << QStringLiteral("The user chose **Premium Static Web** (`web_premium`).") << lock
               << blankCanvasParagraph(QStringLiteral("design from families + recipes + cinematic GSAP"), verify)
                      + QStringLiteral(" Do not invent a generic marketing shell \u2014 design for this business.")
               << QStringLiteral("**Cinematic GSAP is mandatory on Premium \u2014 users will NOT say \"add heavy "
                                 "animations\".** Keep the scaffold's `lib/motion.ts` full pack "
                                 "(pin/scrub/parallax/throughline/loader). On the first design pass wire "
                                 "`data-motion-throughline`, optionally `data-loader` + `data-content-gate`, "
                                 "`data-section` handoffs and at least one of `data-pin-story` / `data-hscroll` / "
                                 "`data-stack-cards`, plus clip/scale/parallax. Generate imagery per `imagery.md`. "
                                 "The reference demo is `demos/cinematic_product_scroll/`. Fade-up-only "
                                 "`data-reveal` pages fail on Premium. Orvane continues in follow-up turns.");
    }
    return blocks.join(QStringLiteral("\n\n")).trimmed();
}

} // namespace AiGreenfieldWebPlanHelper
