/*
 * Builds the five stack records once and answers lookups on them by id. The table is a constant
 * made on first use, and the wizard's list is a second constant copied from it by position, so the
 * order of the records matters in both places. Lookups hand out references into the table rather
 * than copies. The web test and the template paths do not consult the table: they compare ids
 * written out again, so a new or renamed id has to be changed there too.
 */
#include "model/project/project_type.h"

namespace {

using Section = ProjectTypeDetailSection;

// Shared by the app and game records, so a change here shows on both.
QStringList flutterTags()
{
    return {QStringLiteral("Flutter"), QStringLiteral("Android"), QStringLiteral("iOS"), QStringLiteral("Web"),
            QStringLiteral("macOS"),   QStringLiteral("Windows"), QStringLiteral("Linux")};
}

// Gives the six tags the web records have in common, followed by the extras in the order passed.
// With {"GSAP"} the result has seven tags, with "GSAP" last.
QStringList webTags(std::initializer_list<const char*> extra)
{
    QStringList tags = {QStringLiteral("Next.js"), QStringLiteral("React"), QStringLiteral("TypeScript"),
                        QStringLiteral("HTML5"),   QStringLiteral("CSS3"),  QStringLiteral("JavaScript")};
    for (const char* tag : extra)
        tags.append(QString::fromUtf8(tag));
    return tags;
}

// Makes a section that has bullets and no text. Just the "Not for" sections of the web records
// pass true for the highlight.
Section section(const char* title, QStringList bullets, bool highlighted = false)
{
    // The values follow the field order of ProjectTypeDetailSection, so reordering that struct
    // means reordering them here and in guidance().
    return Section{QString::fromUtf8(title), std::nullopt, std::move(bullets), highlighted};
}

// The counterpart of section(): a fixed title with text set and the bullet list empty. A reader of
// the sections therefore has to handle both shapes.
Section guidance(const char* text)
{
    return Section{QStringLiteral("AI guidance"), QString::fromUtf8(text), {}, false};
}

// Fills one record at a time and leaves a field unset where the struct's default is right, which
// is how the web records get false for isFlutter and requiresFirebase.
QList<ProjectType> buildTable()
{
    ProjectType app;
    app.id = QStringLiteral("flutter_app");
    app.label = QStringLiteral("App");
    app.tagline = QStringLiteral("Cross-platform apps with adaptive UI on every device.");
    app.detailSections = {
        section("Best for", {QStringLiteral("Productivity, social, e-commerce, and business applications")}),
        section("What you get", {QStringLiteral("One Flutter codebase for Android, iOS, Web, macOS, Windows, and Linux"),
                                 QStringLiteral("Material and Cupertino layouts out of the box")}),
        section("Setup", {QStringLiteral("Firebase is required for auth, data, and backend services")}),
        guidance("Orvane applies app architecture and design standards automatically."),
    };
    app.platformTags = flutterTags();
    // This code point is above 0xFFFF, so it does not fit one 16-bit QChar. Text made from it
    // needs a surrogate pair, while the icon of web_premium, 0xF8E6, fits a single unit.
    app.icon = 0xF019B;
    app.primarySkillId = QStringLiteral("flutter_skill");
    app.uxSkillId = QStringLiteral("ux_ui_app_skill");
    // Each record lists its own uxSkillId here as the single default add-on. The two are separate
    // fields, so changing one id means changing the other to keep them equal.
    app.defaultAddonSkillIds = {QStringLiteral("ux_ui_app_skill")};
    app.isFlutter = true;
    app.requiresFirebase = true;

    ProjectType game;
    game.id = QStringLiteral("flutter_game");
    game.label = QStringLiteral("Game");
    game.tagline = QStringLiteral("Interactive games with performance-focused player experience.");
    game.detailSections = {
        section("Best for", {QStringLiteral("Casual, puzzle, RPG, strategy, and multiplayer titles")}),
        section("What you get", {QStringLiteral("Same six platforms as App with game-specific HUD and menu patterns"),
                                 QStringLiteral("Retention and player-experience UX guidance built in")}),
        section("Setup", {QStringLiteral("Firebase is required for leaderboards, saves, and live services")}),
        guidance("Orvane applies game architecture and player-experience standards automatically."),
    };
    game.platformTags = flutterTags();
    game.icon = 0xF01BC;
    game.primarySkillId = QStringLiteral("flutter_skill");
    game.uxSkillId = QStringLiteral("ux_ui_game_skill");
    game.defaultAddonSkillIds = {QStringLiteral("ux_ui_game_skill")};
    game.isFlutter = true;
    game.requiresFirebase = true;

    ProjectType premium;
    premium.id = QStringLiteral("web_premium");
    premium.label = QStringLiteral("Web Premium");
    premium.tagline = QStringLiteral("Static sites with rich motion and premium polish.");
    premium.detailSections = {
        section("Best for", {QString::fromUtf8("Premium static marketing sites — landings, portfolios, hospitality"),
                             QStringLiteral("Agency and brand sites that need Awwwards-grade polish")}),
        section("Motion & craft", {QStringLiteral("Webflow-template structure with GSAP pin, scrub, and parallax")}),
        section("Stack", {QStringLiteral("Next.js (React + TypeScript) or static HTML / CSS / JS"),
                          QStringLiteral("Optional WebGL / Three.js when the brief needs real 3D")}),
        section("Not for",
                {QString::fromUtf8("Scroll-world fly-throughs — choose Cinematic instead"),
                 QStringLiteral("Games, databases, Firebase backends, or app dashboards"),
                 QStringLiteral("Use Flutter App or Flutter Game for those")},
                true),
    };
    // The extras are plain literals read as UTF-8, and they land after the six common tags, giving
    // eight here.
    premium.platformTags = webTags({"GSAP", "WebGL (optional)"});
    premium.icon = 0xF8E6;
    premium.primarySkillId = QStringLiteral("web_skill");
    premium.uxSkillId = QStringLiteral("ux_ui_web_skill");
    premium.defaultAddonSkillIds = {QStringLiteral("ux_ui_web_skill")};

    ProjectType basic;
    basic.id = QStringLiteral("web_basic");
    basic.label = QStringLiteral("Web Basic");
    basic.tagline = QStringLiteral("Clean marketing sites with light motion.");
    basic.detailSections = {
        section("Best for", {QStringLiteral("Simple landings, service pages, and small-business sites")}),
        section("Motion", {QString::fromUtf8("Light GSAP — load animations and scroll reveals"),
                           QStringLiteral("No pinned scroll theater or heavy cinematic motion")}),
        section("Stack", {QStringLiteral("Next.js (React + TypeScript) or static HTML / CSS / JS")}),
        section("Not for",
                {QStringLiteral("Games, databases, Firebase backends, or app dashboards"),
                 QStringLiteral("Use Flutter App or Flutter Game for those")},
                true),
    };
    basic.platformTags = webTags({"GSAP"});
    basic.icon = 0xF83F;
    basic.primarySkillId = QStringLiteral("web_skill");
    basic.uxSkillId = QStringLiteral("ux_ui_web_basic_skill");
    basic.defaultAddonSkillIds = {QStringLiteral("ux_ui_web_basic_skill")};

    ProjectType scroll;
    scroll.id = QStringLiteral("web_scroll");
    scroll.label = QStringLiteral("Web Cinematic");
    scroll.tagline = QStringLiteral("Scroll-scrubbed fly-through world sites.");
    scroll.detailSections = {
        section("Best for", {QStringLiteral("Immersive sites where scroll drives a camera through a continuous world"),
                             QStringLiteral("Property journeys, hospitality fly-throughs, luxury brand films")}),
        section("Experience", {QStringLiteral("Photoreal generated stills and dive clips"),
                               QStringLiteral("Scroll-world scrub engine with light GSAP on overlay chrome")}),
        section("Stack", {QStringLiteral("Next.js or static HTML with the scroll-world scrub engine")}),
        section("Not for",
                {QString::fromUtf8("Premium GSAP pin theater — choose Premium Web instead"),
                 QStringLiteral("Games, databases, or app dashboards"),
                 QStringLiteral("Use Flutter App or Flutter Game for those")},
                true),
    };
    scroll.platformTags = webTags({"Scroll scrub", "Video"});
    scroll.icon = 0xF0251;
    scroll.primarySkillId = QStringLiteral("web_skill");
    scroll.uxSkillId = QStringLiteral("ux_ui_web_cinematic_skill");
    scroll.defaultAddonSkillIds = {QStringLiteral("ux_ui_web_cinematic_skill")};
    // The one record that sets this flag. It stays in both lists and fromId() still finds it, so
    // hiding or disabling it is left to the reader of the flag.
    scroll.isComingSoon = true;

    // The positions are relied on: fromId() falls back to the first record, and wizardOrder()
    // picks records by index. Insert a new record at the end, or adjust those indexes with it.
    return {app, game, premium, basic, scroll};
}

} // namespace

const QList<ProjectType>& ProjectType::all()
{
    // A function-local static is built on the first call, once even if several threads arrive
    // together, and lives until the program ends. References to its records therefore stay valid,
    // as the list is const and never grows.
    static const QList<ProjectType> table = buildTable();
    return table;
}

const QList<ProjectType>& ProjectType::wizardOrder()
{
    // Swaps the positions 2 and 3, so web_basic comes before web_premium; the others keep their
    // places. The records are copies, so compare ids, not addresses, with those of all(). A sixth
    // record in the table would not appear here until its index is added.
    static const QList<ProjectType> order = {all().at(0), all().at(1), all().at(3), all().at(2), all().at(4)};
    return order;
}

const ProjectType& ProjectType::fromId(const QString& id)
{
    // A linear scan over a handful of records, with an exact, case-sensitive comparison. The
    // result refers into the static table, so a caller may keep the reference.
    for (const ProjectType& type : all())
        if (type.id == id)
            return type;
    // The table is never empty, so there is always a first record to return. A caller that must
    // tell an unknown id from a real flutter_app has to compare the returned id with the one it
    // asked for.
    return all().first();
}

bool ProjectType::isWebTypeId(const QString& id)
{
    // An empty or unknown id gives false, which agrees with fromId() treating such ids as
    // flutter_app.
    return id == QLatin1String("web_premium") || id == QLatin1String("web_basic") || id == QLatin1String("web_scroll");
}

QString ProjectType::cloudTemplateStoragePath(const QString& id)
{
    // An empty id counts as the app type here as well, so a project without a stored type gets the
    // app template.
    if (id.isEmpty() || id == QLatin1String("flutter_app"))
        return QStringLiteral("flutter/app");
    if (id == QLatin1String("flutter_game"))
        return QStringLiteral("flutter/game");
    if (id == QLatin1String("web_basic"))
        return QStringLiteral("web/web_basic");
    if (id == QLatin1String("web_premium"))
        return QStringLiteral("web/web_premium");
    // The folder is not named after the id: web_scroll is stored under web_cinematic. Building the
    // path from the id would miss it.
    if (id == QLatin1String("web_scroll"))
        return QStringLiteral("web/web_cinematic");
    // Unlike fromId(), an unknown id does not fall back to the app type: it comes back unchanged
    // and serves as the path itself.
    return id;
}
