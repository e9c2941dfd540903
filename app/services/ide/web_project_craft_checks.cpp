// The marketing and scroll-world craft checks of the web project pipeline:
// whether the assistant really designed the site or left the starter behind.
// Every pattern runs once over the corpus, the texts of up to 60 source files
// joined with "\n", so a hook in any file counts for the whole site.

#include "services/ide/web_project_check_helper.h"

#include "infra/file_system/safe_join.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "model/project/project_type.h"
#include "services/ide/web_check_diagnostic.h"
#include "services/ide/web_check_files.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

using Severity = WebCheckSeverity;

// The test reads only the end of the lower-cased path, so Page.TSX counts as a source file while
// notes.md does not. Override keys and files found on disk both pass through it, which keeps the
// two inputs to the same set of types.
bool isMarketingSourcePath(const QString& path)
{
    static const QStringList endings{u".html"_s, u".htm"_s, u".css"_s, u".js"_s, u".jsx"_s,
                                     u".ts"_s,   u".tsx"_s, u".mjs"_s, u".cjs"_s};
    const QString lower = path.toLower();
    return std::any_of(endings.cbegin(), endings.cend(), [&lower](const QString& ending) { return lower.endsWith(ending); });
}

// Matching ignores case, so patterns written in lower case also find mixed-case code:
// "scrollworldmount" finds ScrollWorldMount. The regex is built anew on each call; patterns that
// need captures or a match count are held as static objects where they are used instead.
bool has(const QString& text, QStringView pattern)
{
    const JsRegex regex(pattern, JsRegex::CaseInsensitive | JsRegex::Bounded);
    return regex.hasMatch(text);
}

// Looks at file names alone, without opening a file. The endings must be given in lower case,
// since only the name is lower-cased before the comparison.
bool folderHolds(const QString& folder, const QStringList& endings)
{
    for (const QString& name : WebCheckFiles::fileNames(folder)) {
        const QString lower = name.toLower();
        for (const QString& ending : endings) {
            if (lower.endsWith(ending))
                return true;
        }
    }
    return false;
}

// This is the path that findings about the whole site are pinned to. Nothing here checks that the
// file exists.
QString entryFileOf(bool isNext)
{
    return isNext ? u"app/page.tsx"_s : u"index.html"_s;
}

// Path and text stay paired because the scaffold check reports the file and line of a hit, which
// the joined corpus can no longer tell.
struct SourceRecord {
    QString path;
    QString source;
};

// Overrides come first and win over the disk. Each file is therefore judged by one text, the one
// the caller passed in if there is one.
QList<SourceRecord> gatherSources(const WebContentOverrides& overrides, const QString& root)
{
    QList<SourceRecord> records;
    QSet<QString> overridden;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        const QString key = WebCheckFiles::normalizeKey(it.key());
        // The key is recorded before the blank test, so an override that blanks a file also hides
        // its copy on disk. Recording it only for kept records would bring the old text back into
        // the corpus.
        overridden.insert(key);
        if (isMarketingSourcePath(key) && !jsIsBlank(it.value()))
            records.append({key, it.value()});
    }
    for (const QString& relative : WebProjectCheckHelper::collectMarketingSourceFiles(root)) {
        // This comparison relies on normalizeKey giving keys the same form as the relative paths
        // from the walk; a key in another form would let both texts in.
        if (overridden.contains(relative))
            continue;
        const std::optional<QString> text = WebCheckFiles::readUtf8(WebCheckFiles::under(root, relative));
        // A file that can't be read is passed over like a blank one, without a diagnostic.
        if (!text || jsIsBlank(*text))
            continue;
        records.append({relative, *text});
    }
    return records;
}

// Works on the separate records rather than the corpus, and gives at most one error for each file.
// The search is case-sensitive, unlike the regex checks.
void checkScaffoldMarkers(const QList<SourceRecord>& records, QList<AnalyzerDiagnosticModel>& out)
{
    static const QStringList markers{u"ORVANE_SCAFFOLD_UNFINISHED"_s, u"A polished Next.js starter"_s, u"Fast by default"_s,
                                     u"Ready to grow"_s, u"Unfinished Orvane scaffold"_s, u"design-family: unset"_s};
    for (const SourceRecord& record : records) {
        for (const QString& marker : markers) {
            const qsizetype at = record.source.indexOf(marker);
            if (at < 0)
                continue;
            out.append(webCheckDiagnostic(
                record.path, WebProjectCheckHelper::lineNumberAt(record.source, at),
                u"Leftover Orvane scaffold content (\""_s + marker
                    + u"\") — replace the starter with a designed marketing site for this business (family + recipes + GSAP data-reveal)"_s,
                Severity::error));
            break;
        }
    }
}

} // namespace

// Gives an empty list when root is not a folder. The first callback turns down folder names that
// hold dependencies, build results or repository data, and the second collects matching paths.
QStringList WebProjectCheckHelper::collectMarketingSourceFiles(const QString& root)
{
    QStringList files;
    if (!WebCheckFiles::isDir(root))
        return files;
    static const QSet<QString> skipped{u"node_modules"_s, u".next"_s, u".git"_s, u"dist"_s,
                                       u"build"_s,        u"coverage"_s, u".turbo"_s};
    WebCheckFiles::walk(root, {[](const QString& name, const QString&) { return !skipped.contains(name); },
                               [&files](const QString& relative) {
                                   if (isMarketingSourcePath(relative))
                                       files.append(relative);
                                   // The answer turns false once maxSourceFiles paths are
                                   // collected. Files of other types don't count towards that
                                   // limit, as they are never appended.
                                   return files.size() < maxSourceFiles;
                               }});
    return files;
}

// Both halves are needed: a pinned story and at least one other kind of scroll effect. A pack with
// "pin: true" and "data-parallax" passes, while one with several effects but no pin does not.
bool WebProjectCheckHelper::motionPackLooksHeavy(const QString& text)
{
    const QString lower = text.toLower();
    const bool pinned = lower.contains(u"data-pin-story") || lower.contains(u"pin: true");
    const bool varied = lower.contains(u"data-parallax") || lower.contains(u"data-clip-reveal")
                        || lower.contains(u"data-scale-scrub") || lower.contains(u"data-hscroll");
    return pinned && varied;
}

// Runs from general to specific, and each early return decides which rules a site is held to.
// Scaffold markers are checked for every project type, then scroll-world projects branch off, then
// blank pages and pages without content leave, and the last group applies to cinematic sites
// alone.
void WebProjectCheckHelper::checkMarketingCraft(const WebContentOverrides& overrides, bool isNext,
                                                QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    const QList<SourceRecord> records = gatherSources(overrides, root);
    QStringList texts;
    texts.reserve(records.size());
    for (const SourceRecord& record : records)
        texts.append(record.source);
    const QString corpus = texts.join(u'\n');

    checkScaffoldMarkers(records, out);

    const ProjectType& type = ProjectType::fromId(readProjectTypeId(root));
    if (type.id == u"web_scroll") {
        // A scroll-world project is judged by its own rules only; the data-reveal and motion pack
        // checks below are not run for it.
        checkScrollWorldCraft(corpus, overrides, isNext, out, root);
        return;
    }

    const QString entry = entryFileOf(isNext);
    if (has(corpus, u"data-orvane-blank-canvas")) {
        if (has(corpus, u"<(?:h[1-6]|section|header|footer|nav)\\b")) {
            out.append(webCheckDiagnostic(
                entry, 1,
                u"Remove data-orvane-blank-canvas after designing the site — blank-canvas marker must not remain on a designed page"_s,
                Severity::error));
        }
        // Leaves in both cases. An untouched blank canvas has nothing to judge, and a designed
        // page that still carries the marker gets that one error instead of a list of craft errors
        // on top.
        return;
    }
    // Nothing further is asked of a corpus without any sign of a page, such as one made of helper
    // scripts alone. Two scaffold texts are in the pattern so that a starter page without the
    // other hooks still goes on to the motion checks.
    if (!has(corpus, u"data-reveal|data-hero|data-pin-story|<section\\b|<main\\b|ORVANE_SCAFFOLD_UNFINISHED|A polished Next\\.js starter"))
        return;
    if (!has(corpus, u"data-reveal")) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"No data-reveal motion hooks on page content — Cinematic Websites require GSAP scroll reveals (Webflow / Awwwards parity)"_s,
            Severity::error));
    }
    if (!type.isCinematicWeb())
        return;

    if (!has(corpus, u"data-pin-story|data-hscroll|data-stack-cards")) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Cinematic Static Web requires a scroll storytelling module (data-pin-story, data-hscroll, or data-stack-cards) — fade-up reveals alone are not enough"_s,
            Severity::error));
    }
    // In the data-reveal branch, [^>] keeps the search inside one tag: data-reveal="blur" counts,
    // but the word "left" in the text after a plain <p data-reveal> does not.
    if (!has(corpus, u"data-clip-reveal|data-scale-scrub|data-parallax|data-reveal[^>]{0,500}(blur|scale|left|right)|data-motion-throughline|data-section-bg")) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Cinematic Static Web needs varied motion craft (clip/scale/parallax/throughline) — not identical fade-ups on every block"_s,
            Severity::error));
    }
    static const JsRegex section(u"data-section\\b", JsRegex::CaseInsensitive | JsRegex::Bounded);
    // One throughline attribute is enough. Without it, the matches are counted over all files
    // together, so two sections in two different components satisfy the rule.
    if (!has(corpus, u"data-motion-throughline") && section.allMatches(corpus).size() < 2) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Cinematic Static Web requires a motion throughline — set data-motion-throughline on <body>/<main> or wrap ≥2 sections with data-section + data-section-bg handoffs"_s,
            Severity::error));
    }
    // A path in the sources or an image file in public/images is enough. The folder is read only
    // when the corpus names no local image, and the finding is a warning, so it doesn't weigh as
    // much as the motion errors above.
    if (!has(corpus, u"(?:src=[\"'](?:/images/|public/images/|\\./images/)|/images/[^\"'\\s>]{1,500}\\.(?:webp|jpg|jpeg|png|avif|svg)|public/images/[^\"'\\s>]{1,500}\\.(?:webp|jpg|jpeg|png|avif|svg))")
        && !folderHolds(WebCheckFiles::under(root, u"public/images"_s),
                        {u".webp"_s, u".jpg"_s, u".jpeg"_s, u".png"_s, u".avif"_s, u".svg"_s})) {
        out.append(webCheckDiagnostic(entry, 1,
                                      u"No local imagery referenced — add public/images/ assets per imagery.md (hero + supporting stills)"_s,
                                      Severity::warning));
    }
    const QString pack = isNext ? u"lib/motion.ts"_s : u"src/motion.js"_s;
    const std::optional<QString> packText = readRelativeSource(overrides, root, pack);
    // An absent or empty pack is passed over here; only a pack with content that lacks pinning or
    // variety is reported, and at its own path rather than the entry file.
    if (packText && !packText->isEmpty() && !motionPackLooksHeavy(*packText)) {
        out.append(webCheckDiagnostic(
            pack, 1,
            u"lib/motion.ts looks like a fade-up-only stub — restore the full cinematic GSAP pack (pin/scrub/parallax/throughline) from assets/skills/web/templates/motion.ts.txt"_s,
            Severity::error));
    }
}

void WebProjectCheckHelper::checkScrollWorldCraft(const QString& corpus, const WebContentOverrides& overrides, bool isNext,
                                                  QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    const bool blank = has(corpus, u"data-orvane-blank-canvas");
    const bool scaffold = has(corpus, u"data-orvane-scroll-world-scaffold|scrollworldmount");
    // The marker alone means an empty canvas and ends the check. With the scroll-world scaffold
    // present as well, the checks go on, and blank is handed down later to soften the finding
    // about missing stills.
    if (blank && !scaffold)
        return;
    if (!has(corpus, u"<section\\b|<main\\b|scroll-world|mountscrollworld|sw-root|data-scroll-world"))
        return;
    const QString entry = entryFileOf(isNext);
    // These file checks see the disk only. A file that exists just as an override does not count
    // as present, though its text is in the corpus.
    auto exists = [&root](const QString& relative) { return WebCheckFiles::isFile(WebCheckFiles::under(root, relative)); };

    if (exists(u"lib/scrollWorld.ts"_s)) {
        out.append(webCheckDiagnostic(
            u"lib/scrollWorld.ts"_s, 1,
            u"Do not hand-roll lib/scrollWorld.ts — extend lib/scrollWorldConfig.ts and components/ScrollWorldMount.tsx; vendor scrub-engine.js is pre-installed at public/js/scrub-engine.js"_s,
            Severity::error));
    }

    const bool engineFile = exists(u"public/js/scrub-engine.js"_s) || exists(u"lib/scrub-engine.js"_s) || exists(u"scrub-engine.js"_s);
    // Any trace of the vendor engine in the sources sets this flag, and it then switches off three
    // of the findings below: slide deck, missing engine and missing mount call. Widening the
    // pattern loosens all three.
    const bool vendorMarkup = has(corpus, u"sw-root|sw-sky|sw-topbar|scrub-engine\\.js");
    const bool kenBurns = has(corpus, u"data-scene-kenburns|ken_burns|kenburns");
    const bool sceneDots = has(corpus, u"data-scene-dot");
    // [\s\S] also crosses line ends, so a pin setting up to 400 characters after the name is found
    // in a ScrollTrigger call spread over several lines.
    const bool pinnedStills = has(corpus, u"scrolltrigger[\\s\\S]{0,400}pin\\s*:\\s*true");

    if ((kenBurns || sceneDots || pinnedStills) && !vendorMarkup) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Cinematic scroll-world rejects PowerPoint-style slide decks (Ken Burns / scene dots / GSAP pin on stills) — copy assets/skills/web/cinematic/templates/scrub-engine.js.txt to public/js/scrub-engine.js and mount vendor mountScrollWorld with dive/connector MP4 clip scrub"_s,
            Severity::error));
    }
    if (!engineFile && !vendorMarkup) {
        out.append(webCheckDiagnostic(
            u"public/js/scrub-engine.js"_s, 1,
            u"Missing vendor scroll-world scrub engine — copy templates/scrub-engine.js.txt to public/js/scrub-engine.js"_s,
            Severity::error));
    }
    // The gap of up to 800 characters lets the container argument and other options stand between
    // the opening bracket and the sections key.
    if (!has(corpus, u"mountScrollWorld\\s*\\([\\s\\S]{0,800}sections\\s*:") && !vendorMarkup) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Call vendor mountScrollWorld(container, { sections, connectors }) — scroll-scrubbed video flight, not a hand-rolled still slideshow"_s,
            Severity::error));
    }

    const bool svgScenes = folderHolds(WebCheckFiles::under(root, u"public/scenes"_s), {u".svg"_s});
    const bool rasterStills = folderHolds(WebCheckFiles::under(root, u"public/images"_s),
                                          {u".webp"_s, u".jpg"_s, u".jpeg"_s, u".png"_s, u".avif"_s});
    const bool clipFiles = folderHolds(WebCheckFiles::under(root, u"public/video"_s), {u".mp4"_s});
    // Needs at least one SVG in public/scenes. A project with neither scenes nor stills gets no
    // finding here.
    if (svgScenes && !rasterStills) {
        out.append(webCheckDiagnostic(
            u"public/images/"_s, 1,
            u"Scene art is SVG placeholders only — generate photoreal stills into public/images/scene-*.webp via generate_image (imagery.md)"_s,
            Severity::error));
    }
    if (has(corpus, u"unsplash\\.com|images\\.unsplash\\.com|pexels\\.com|picsum\\.photos")) {
        out.append(webCheckDiagnostic(
            entry, 1,
            u"Stock photo hotlinks (Unsplash/Pexels) are not cinematic scene art — run generate_image for each scene into public/images/scene-*.webp (one unique photoreal still per journey beat)"_s,
            Severity::error));
    }
    const bool videoReference = has(corpus, u"public/video/[^\\s\">]{1,500}.mp4|/video/[^\\s\">]{1,500}.mp4");
    // Clips are asked for only once raster stills exist, so the user is led from stills to video
    // one step at a time. Either a video path in the sources or an MP4 file in public/video
    // settles it.
    if (!videoReference && !clipFiles && rasterStills) {
        out.append(webCheckDiagnostic(
            u"public/video/"_s, 1,
            u"Stills-ready scroll-world — wire dive/connector MP4 paths in mountScrollWorld config (or generate clips per cinematic/pipeline.md). Ken Burns is not an acceptable substitute for video scrub"_s,
            Severity::warning));
    }
    checkScrollWorldConfigAssets(overrides, blank, out, root);
}

// Takes the asset paths out of the config by pattern, without running it, and looks each one up on
// disk. A config that is absent, blank or without a sections array leading to an object ends the
// check silently.
void WebProjectCheckHelper::checkScrollWorldConfigAssets(const WebContentOverrides& overrides, bool blankCanvas,
                                                         QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    const std::optional<QString> config = readRelativeSource(overrides, root, u"lib/scrollWorldConfig.ts"_s);
    if (!config || jsIsBlank(*config) || !has(*config, u"sections\\s*:\\s*\\[[\\s\\S]{0,2000}?\\{"))
        return;

    static const JsRegex asset(u"(?:still|clip)\\s*:\\s*['\"]([^'\"]{1,500})['\"]", JsRegex::CaseInsensitive | JsRegex::Bounded);
    // The lazy gap makes the capture the first quoted string after the opening bracket, not the
    // last one within reach.
    static const JsRegex connector(u"connectors\\s*:\\s*\\[[\\s\\S]{0,2000}?['\"]([^'\"]{1,500})['\"]", JsRegex::CaseInsensitive | JsRegex::Bounded);
    QStringList references;
    for (const JsRegex* pattern : {&asset, &connector}) {
        for (const JsRegexMatch& match : pattern->allMatches(*config)) {
            const QString reference = match.captured(1);
            // The two patterns can find the same path: for connectors: [{ clip: '/video/a.mp4' }]
            // both capture /video/a.mp4, and this test keeps it from being listed twice. The order
            // of first sight is kept for the messages.
            if (!reference.isEmpty() && !references.contains(reference))
                references.append(reference);
        }
    }
    if (references.isEmpty())
        return;

    QStringList missingStills;
    QStringList missingClips;
    for (const QString& reference : references) {
        // A leading slash is a URL from the site root, which is served from public: /images/a.webp
        // is looked up as public/images/a.webp. Other references are taken as relative to the
        // project root.
        const QString lookedUp = reference.startsWith(u'/') ? u"public"_s + reference : reference;
        // A reference that would leave the project is looked up nowhere.
        const std::optional<QString> path = SafeJoin::join(root, lookedUp);
        if (path && WebCheckFiles::isFile(*path))
            continue;
        // Sorting goes by folder, not by file type. The test reads the looked-up path, while the
        // list keeps the reference as written in the config, so the user can find it there. A
        // missing path in neither folder is not reported.
        if (lookedUp.contains(u"/images/"))
            missingStills.append(reference);
        else if (lookedUp.contains(u"/video/"))
            missingClips.append(reference);
    }
    if (!missingStills.isEmpty()) {
        out.append(webCheckDiagnostic(u"public/images/"_s, 1,
                                      u"scrollWorldConfig references missing photoreal stills: "_s + missingStills.join(u", "_s)
                                          + u" — run generate_image for each path (see public/images/REQUIRED_ASSETS.md)"_s,
                                      blankCanvas ? Severity::warning : Severity::error));
        // Missing clips are held back until the stills are complete, as with the order of steps in
        // the scroll-world check.
        return;
    }
    if (!missingClips.isEmpty()) {
        // The message names the first three clips: with five missing, it lists three followed by
        // an ellipsis.
        out.append(webCheckDiagnostic(
            u"public/video/"_s, 1,
            u"scrollWorldConfig references missing dive/connector clips: "_s + missingClips.mid(0, 3).join(u", "_s)
                + (missingClips.size() > 3 ? u"…"_s : QString())
                + u" — generate per cinematic/pipeline.md or supply user MP4s. Stills-only posters are OK until clips ship"_s,
            Severity::warning));
    }
}
