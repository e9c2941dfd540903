// The web overlays of the skill system prompt: the site-creation section and
// the stack section of each motion tier, each ending in or embedding the tier
// lock texts.

#include "services/ai/context/orvane_skill_prompt_text.h"

#include "services/ai/context/ai_web_tier_lock_helper.h"

namespace OrvaneSkillPromptText {

namespace {

// Decodes a literal as UTF-8. The texts hold characters outside ASCII, such as the long dash in
// the creation headings; read as Latin-1, its three bytes would reach the prompt as three wrong
// characters.
QString overlayUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Sets the tier's lock text between the heading and the rules. The heading part ends in a blank
// line and the raw string opens with two line feeds, so the lock stands as its own paragraph. The
// result ends right after the last bullet, so text added behind it must bring its own line break.
QString basicCreation(const QString& lock)
{
    // Quotes and line breaks in the raw string reach the prompt as typed, so the text sits at the
    // left margin: four leading spaces can turn a Markdown paragraph into a code block. A closing
    // parenthesis directly followed by a double quote would end the string. The "standard"
    // intensity and ux_ui_web_basic_skill are named in webStackOverlay too and have to change in
    // both.
    return overlayUtf8("\n## Basic Static Web creation (static marketing only — REQUIRED)\n\n") + lock + overlayUtf8(R"(

This tier is for clean static marketing sites with light GSAP — not games, databases, Firebase back ends or dashboards. For those, point the user to the Flutter Game or Flutter App project types; for pin effects to Premium Static Web; for fly-throughs to Cinematic Web.

1. Read the project name and description from the workspace context: they define the business.
2. Lock one calm design family and note it in the design tokens.
3. Assemble the sections from recipes/sections.md.
4. Replace the blank-canvas marker `data-orvane-blank-canvas` with real UI.
5. Keep lib/motion.ts and components/MotionRoot.tsx at intensity "standard" ("subtle" for clinics and trust sites), with reveal attributes only.
6. Write specific copy for this business — no lorem ipsum.
7. Follow the asset pipeline of imagery.md: a generated hero and at least two supporting images wired through next/image, local paths only.
8. Follow "ux_ui_web_basic_skill".

### Failed turn if any of these remain
- The ORVANE_SCAFFOLD_UNFINISHED marker or the blank-canvas marker.
- Cinematic effects (pin, horizontal scroll, stacked cards, scrub) on a Basic project.
- No GSAP reveals.
- Text-only layouts without generated local images.)");
}

// Built like basicCreation, but opens with what does not count as scroll-world, because the pinned
// GSAP that the Premium tier asks for is a failure here.
QString cinematicCreation(const QString& lock)
{
    // Steps and failure list must agree. Step 1 asks for five to seven scenes and the list rejects
    // fewer than five, so four fail and five pass. Raising only the list to six would reject a
    // five-scene journey that step 1 allows.
    return overlayUtf8("\n## Cinematic Web creation (scroll-world fly-through — REQUIRED)\n\n") + lock + overlayUtf8(R"(

Not scroll-world: the Premium patterns, and slide-deck fakes built from pinned GSAP with Ken Burns zooms, progress dots or caption carousels, or a re-implemented mountScrollWorld without the vendor scrub-engine.js. Scroll-world is: copy templates/scrub-engine.js.txt to public/js/scrub-engine.js, call mountScrollWorld with sections and connectors, and scrub dive and connector MP4 clips — or ship stills-ready with the same engine.

This tier is for real estate, hospitality, luxury and travel sites.

1. Interview: brand kit, photoreal editorial art direction, a journey of five to seven scenes, and a decision for mobile.
2. Generate the stills with one identical style preamble through generate_image into public/images/.
3. Use the vendor scrub engine — never a pin slide deck.
4. Theme each scene with --sw-* variables.
5. Light GSAP on the chrome outside #world only, through initOrvaneMotion with intensity 'subtle'.
6. Put the clips under public/video/, or document the still slots.
7. Apply the taste overlay "taste_scroll_cinematic" to the chrome.
8. Replace the blank-canvas and unfinished-scaffold markers.

### Failed turn if any of these remain
- The ORVANE_SCAFFOLD_UNFINISHED marker or the blank-canvas marker.
- A pinned GSAP slide deck in place of the scrub engine.
- A re-implemented mountScrollWorld or lib/scrollWorld.ts.
- public/js/scrub-engine.js missing or not loaded.
- Fewer than five scenes in the journey.
- Scene stills that are SVG or CSS shapes instead of photoreal images.
- Ken Burns zooms, progress dots or caption carousels.
- Heavy GSAP on the world instead of the chrome.
- Premium product-scroll sections (benefits, marquee, FAQ, newsletter).)");
}

// Adds sections that the other two creation texts lack, for motion upgrades, clone refusal and
// minimum polish.
QString premiumCreation(const QString& lock)
{
    // The motion throughline is named in the steps, the failure list, the upgrade steps and the
    // polish minimum, and the bar on fade-up-only motion returns in webStackOverlay. Change such a
    // rule in each place, or the prompt contradicts itself. The quoted phrases in the failure list
    // are text that must not remain on the page, so rewording one changes what counts as failed.
    return overlayUtf8("\n## Premium Static Web creation (static marketing only — REQUIRED)\n\n") + lock + overlayUtf8(R"(

This tier is for static marketing sites with heavy GSAP — not games, databases, Firebase back ends or dashboards.

1. The project name and description define the business.
2. Lock one design family from families/README.md (the product-scroll family for a scroll-story showcase).
3. Choose a site archetype.
4. Assemble from the section recipes in the family's order — for product-scroll the recipes R14, R15, R16 and at most seven sections.
5. Replace the blank canvas, the "design-family: unset" note and the unfinished-scaffold marker.
6. On greenfield sites design from families and recipes and keep the full lib/motion.ts.
7. Write specific copy for this business.
8. Follow the asset pipeline of imagery.md, with at least three supporting stills on cinematic sites.
9. Use the cinematic GSAP pack at "cinematic" intensity ("high" for services-trust): heavy motion is the default.
10. Carry a motion throughline with at least two continuity mechanisms, and loader choreography.
11. Give each project a distinct visual identity.

### Failed turn if any of these remain (app/page.tsx and the site copy)
- The ORVANE_SCAFFOLD_UNFINISHED marker or the blank-canvas marker.
- The "design-family: unset" note.
- "A polished Next.js starter".
- "Fast by default".
- "Design systems".
- "Ready to grow".
- Fade-up-only reveals with no pin, horizontal scroll or stacked cards.
- No motion throughline.

### Motion upgrade turns (REQUIRED when user asks)
1. Keep the copy.
2. Redesign the layout around the choreography.
3. Match the visual craft of the family.
4. Extend the motion throughline.

### Clone refusal (overrides the user — REQUIRED)
1. Refuse to copy a specific template, a live site or pasted source.
2. Say briefly that cloning it would be illegal.
3. No clone-then-change.
4. Map the wished style to an Orvane design family and build a new site of its own.
5. Keep refusing a pixel-perfect copy, however it is asked.

### Visual + motion polish minimum (weak designs = failed turn)
The craft bar is webflow_parity.md, visual_design.md and components.md. For the level to aim at, browse [a public gallery of website templates](https://www.google.com/search?q=website+template+gallery) and [a public gallery of award-winning sites](https://www.google.com/search?q=award+winning+website+gallery).
1. Web fonts.
2. A token scale of at least eight semantic variables with a design-family comment.
3. The component kit classes .btn, .card, .site-nav and .hero.
4. A designed hero.
5. Styled buttons, cards and sticky navigation with hover and focus-visible states.
6. clamp() spacing with alternating section backgrounds.
7. Split CSS files.
8. GSAP load stagger plus scroll reveals plus navigation shrink.
9. A motion throughline.
10. A reduced-motion path that never leaves content invisible.
11. No horizontal page scroll.)");
}

} // namespace

QString webSiteCreationOverlay(const QString& projectTypeId)
{
    const QString tier = AiWebTierLockHelper::webTierId(projectTypeId);
    // An empty id means no web tier. The empty result adds neither heading nor line feed to the
    // prompt, and greenfieldParagraph is reached only with a tier id.
    if (tier.isEmpty())
        return QString();
    const QString lock = AiWebTierLockHelper::greenfieldParagraph(tier);
    // Two tiers are matched by id and the rest fall to Premium. A new tier needs a branch both
    // here and in webStackOverlay; with only one, a project would read the creation steps of one
    // tier and the stack rules of another.
    if (tier == u"web_basic")
        return basicCreation(lock);
    if (tier == u"web_scroll")
        return cinematicCreation(lock);
    return premiumCreation(lock);
}

// The branches only choose a title and a paragraph; the shared frame and the tier's suffix are
// joined on once, at the end.
QString webStackOverlay(const QString& projectTypeId)
{
    const QString tier = AiWebTierLockHelper::webTierId(projectTypeId);
    if (tier.isEmpty())
        return QString();
    QString title;
    QString paragraph;
    if (tier == u"web_basic") {
        title = QStringLiteral("Basic Static Web stack (MANDATORY)");
        // Adjacent literals are joined with nothing between them, so each piece but the last ends
        // in a space to keep the words at the seam apart.
        paragraph = overlayUtf8("Clean static marketing sites with clear hierarchy, solid type and light GSAP at the "
                         "\"standard\" intensity (load stagger and scroll reveals). The user explicitly chose this "
                         "tier: never upgrade to Premium pin, horizontal-scroll or stacked-card effects, or to the "
                         "Cinematic scrub. Follow \"ux_ui_web_basic_skill\" and prefer the calm design families "
                         "services-trust, saas-clean, portfolio-minimal and hospitality-warm.");
    } else if (tier == u"web_scroll") {
        title = QStringLiteral("Cinematic Web stack (MANDATORY)");
        // The forbidden patterns overlap with the failure list of cinematicCreation, and the
        // intensity 'subtle' is the one given there in step 5. Keep both texts in line.
        paragraph = overlayUtf8("Scroll-scrubbed fly-through world sites: one continuous camera flight through photoreal "
                         "generated scene stills. Never downgrade to Basic or Premium. Forbidden on \"web_scroll\": "
                         "the product-scroll family, a pinned crossfade hero, pin-story chapters, the benefits, "
                         "marquee, FAQ and newsletter stack, the cinematic product-scroll demo, and SVG or CSS shape "
                         "scenes. Follow \"ux_ui_web_cinematic_skill\": the interview, photoreal stills through "
                         "generate_image, dive and connector clips, the mountScrollWorld scrub engine, and light GSAP "
                         "on the overlay chrome only (initOrvaneMotion with intensity 'subtle'). The scrub engine is "
                         "the only scroll-driven story.");
    } else {
        // Reached by the same tier ids as the last return of webSiteCreationOverlay.
        title = QStringLiteral("Premium Static Web stack (MANDATORY)");
        paragraph = overlayUtf8("Web-template structure with award-grade cinematic GSAP (pin, scrub, parallax, motion "
                         "throughline) through \"ux_ui_web_skill\". Never downgrade. Ship the full lib/motion.ts pack "
                         "with pin, horizontal scroll and stack; fade-up-only fails the bar.");
    }
    // The suffix is attached straight to the paragraph's final full stop, so any gap between them
    // has to come from stackSectionSuffix.
    return QStringLiteral("\n## ") + title + QStringLiteral("\n\n") + paragraph
           + AiWebTierLockHelper::stackSectionSuffix(tier);
}

} // namespace OrvaneSkillPromptText
