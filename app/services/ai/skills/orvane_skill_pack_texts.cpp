// The written guidance of the built-in web packs, one document or template per
// asset path. Each Markdown document is cut at its "## " headings into the
// sections a turn may receive, so every heading opens a self-contained rule set.

#include "services/ai/skills/orvane_skill_pack_seeder.h"

#include <QHash>

namespace {

// The stylesheet names given here are repeated in the scaffold document, the architecture document
// and the index template, so renaming one means changing all of them. The raw string ends only at
// its own closing delimiter, which lets the text hold quotes, backticks and parentheses without
// escapes.
const char* const webSkill = R"md(# Web projects: stack and working rules

These rules apply to every static website project: a landing page, a
marketing site, a portfolio, a small brochure site. They are instructions for
the coding agent, not files to copy into the project.

## Stack
- Plain HTML, CSS and JavaScript in the project root: `index.html`, `css/`,
  `js/`, `assets/`. Add a build tool only when the user asks for one.
- One stylesheet for design tokens (`css/tokens.css`), one for base element
  styles (`css/base.css`), one for components (`css/components.css`).
- JavaScript is progressive enhancement: every page must read and navigate
  with scripts turned off.
- No inline event handlers, no `document.write`, no remote scripts without a
  pinned version and an integrity hash.

## Working on a request
1. Read the existing pages and stylesheets before writing anything; keep the
   structure that is there.
2. Change the smallest set of files that does the job; keep class names and
   ids stable, other pages may use them.
3. After each change, open the page in the preview and check the console is
   free of errors and the layout holds at 360 px, 768 px and 1280 px widths.
4. Describe what changed in one short paragraph: which files, why.

## Content
- Real copy beats lorem ipsum: when the user gives no text, write short,
  plausible copy for their kind of business and mark it as a draft.
- Every image has a meaningful `alt` text, or `alt=""` when it is decorative.
- Headings follow the outline: one `h1` per page, no skipped levels.
)md";

// The tier names are plain words here: guidanceFor hands out a document whole and knows nothing of
// tiers. The precedence rule settles clashes between the other documents; for a visual matter, the
// components text (ui) wins over the working rules (core).
const char* const webTiers = R"md(# How the web pack is organised

## Tiers
- **core**: the stack and the working rules; every turn gets them.
- **scaffold**: how a new site is laid out on disk; read when a project is
  nearly empty.
- **featureDocs**: architecture, performance, accessibility and offline
  support; read for structural changes.
- **ui**: visual design, components, layout families, motion and the starter
  templates; read when the request changes how the site looks.

## Precedence
When two rules disagree, the more specific tier wins for its topic (ui over
core for visuals, featureDocs over core for structure); the user's explicit
request wins over all of them, except for accessibility and security rules.
)md";

// No line inside the fenced folder listing begins with "## ", so cutting at headings keeps the
// listing in one piece. The link order it asks for is the one the index template uses: with
// components after base, a component rule wins over a base rule of equal specificity.
const char* const webScaffold = R"md(# Scaffolding a new site

## Folder layout
```
index.html
about.html          (only when asked for more pages)
css/tokens.css      colours, type scale, spacing, radii, shadows
css/base.css        resets and element defaults
css/components.css  buttons, cards, navigation, sections
js/main.js          small enhancements, loaded with `defer`
assets/img/         optimised images (WebP or AVIF with a JPEG fallback)
assets/icons/       SVG icons, one per file
```

## First page
- Start from the index template: a header with the site name and navigation,
  a hero section with one clear call to action, two or three content
  sections, and a footer with contact details and the copyright line.
- Link the three stylesheets in order: tokens, base, components.
- Set `<html lang>`, a `<meta name="viewport">`, a page `<title>` and a
  `<meta name="description">` from the first build on.

## Naming
- Lower-case, hyphenated file names; no spaces.
- Component classes are nouns (`.card`, `.site-header`); modifiers use a
  double hyphen (`.button--primary`).
)md";

// The styles section relies on the token template: a component that reads var(--color-brand)
// follows a change of that one line, while a raw colour would not. Flat specificity leaves the
// order of the stylesheets to decide between competing rules, so it belongs together with the link
// order in the scaffold document.
const char* const webArchitecture = R"md(# Site architecture

## Pages and sections
- A page is a sequence of `<section>` elements, each with one purpose and
  its own heading. Sections never depend on the order of other sections.
- Shared pieces (header, footer) are written once per page; when a site has
  more than three pages, suggest a small build step to include them instead
  of copying them by hand.

## Styles
- Every colour, size and duration comes from a custom property in
  `tokens.css`; components never use raw values.
- Layout uses CSS grid for page regions and flexbox inside components.
- Specificity stays flat: single class selectors, no ids in CSS, no
  `!important` except in utility overrides.

## Scripts
- One module per behaviour (menu toggle, form validation, reveal on scroll),
  each attached to elements by a `data-` attribute.
- Listen with `addEventListener`, clean up observers when elements leave.
)md";

// The budgets are instructions to the agent; no code here measures them. Explicit media sizes let
// the browser reserve the space before the file arrives: a width of 1200 and a height of 600 hold
// a 2:1 box. The index template already loads its script with defer, as asked here.
const char* const webPerformance = R"md(# Performance

## Budgets
- Largest contentful paint under 2.5 s on a mid-range phone; total page
  weight under 1 MB for a landing page.
- No layout shift from images, fonts or late content: give media explicit
  `width` and `height` or an `aspect-ratio`.

## Images
- Serve modern formats with `<picture>`; size the files to their largest
  display width; lazy-load everything below the first screen with
  `loading="lazy"`.

## Fonts and scripts
- At most two font families, `font-display: swap`, preload only the font
  used above the fold.
- Scripts load with `defer`; nothing blocks the first render.
)md";

// The two templates follow several of these rules and should change with them. The index page
// opens its body with the skip link and has the four landmarks, and the token sheet sets
// --duration to 0ms for reduced motion.
const char* const webAccessibility = R"md(# Accessibility

## Structure
- Landmarks on every page: `header`, `nav`, `main`, `footer`; a "Skip to
  content" link as the first focusable element.
- Buttons are `<button>`, links are `<a href>`; never a clickable `div`.

## Colour and focus
- Text contrast at least 4.5:1 (3:1 for large text and UI outlines).
- Every interactive element shows a visible focus outline; never remove it
  without a replacement.

## Motion and forms
- Respect `prefers-reduced-motion`: turn off parallax and scroll-driven
  animation, keep fades short.
- Every form field has a `<label>`; errors are announced in text next to
  the field, not by colour alone.
)md";

const char* const webVisualDesign = R"md(# Visual design

## Type
- One display face for headings, one text face for body copy; a modular
  scale (for example 1.25) from a 16 px base.
- Line length 60 to 75 characters for body text; line height 1.5 for body,
  1.1 to 1.2 for large headings.

## Colour
- One brand colour, one accent, and a neutral ramp of five to seven steps;
  define each as a token with a light and, when asked, a dark value.
- Use the accent sparingly: calls to action and key highlights only.

## Space and rhythm
- A spacing scale in multiples of 4 px; sections separated by generous
  vertical space (64 to 128 px on desktop).
- Align to a 12-column grid on wide screens, a single column on phones.
)md";

// The navigation rule fits the menu button of the index template, which starts with
// aria-expanded="false"; the script that toggles the list has to update that attribute too, or
// assistive technology reports the wrong state.
const char* const webComponents = R"md(# Components

## Buttons
- Primary, secondary and text variants; one primary button per section.
- Minimum touch target 44 by 44 px; states for hover, focus, active and
  disabled.

## Cards
- Image, title, one or two lines of text, one action; the whole card is not
  a link unless it has a single destination.

## Navigation
- Up to six top-level items; on narrow screens a menu button that toggles
  the list and sets `aria-expanded`.

## Forms
- Stack labels above fields; show the expected format in the label, not as
  placeholder text only.
)md";

// The media query has to stay below the first :root block: both selectors have equal specificity,
// so the later --duration wins. It stops only motion that reads --duration. The shadow colour 21
// 23 28 is --color-ink (#15171c) written in decimal, so a new ink colour does not reach the shadow
// by itself.
const char* const webTokensCss = R"css(:root {
  --color-brand: #2f5bea;
  --color-accent: #f2994a;
  --color-ink: #15171c;
  --color-muted: #5b6170;
  --color-surface: #ffffff;
  --color-surface-alt: #f4f5f8;

  --font-display: "Inter", system-ui, sans-serif;
  --font-text: "Inter", system-ui, sans-serif;
  --step-0: 1rem;
  --step-1: 1.25rem;
  --step-2: 1.5625rem;
  --step-3: 1.953rem;
  --step-4: 2.441rem;

  --space-1: 0.25rem;
  --space-2: 0.5rem;
  --space-3: 1rem;
  --space-4: 2rem;
  --space-5: 4rem;
  --space-6: 8rem;

  --radius: 12px;
  --shadow: 0 8px 24px rgb(21 23 28 / 0.08);
  --duration: 200ms;
}

@media (prefers-reduced-motion: reduce) {
  :root { --duration: 0ms; }
}
)css";

// The ids tie parts of the page together: the skip link points at "main" and the button's
// aria-controls names "menu", so an id and its reference must change as a pair. Stylesheet and
// script paths are relative, which suits a page in the project root next to css/ and js/.
const char* const webIndexHtml = R"html(<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>Site name</title>
  <meta name="description" content="One sentence about what this site offers.">
  <link rel="stylesheet" href="css/tokens.css">
  <link rel="stylesheet" href="css/base.css">
  <link rel="stylesheet" href="css/components.css">
  <script src="js/main.js" defer></script>
</head>
<body>
  <a class="skip-link" href="#main">Skip to content</a>
  <header class="site-header">
    <a class="site-header__name" href="/">Site name</a>
    <nav aria-label="Main">
      <button class="menu-button" aria-expanded="false" aria-controls="menu">Menu</button>
      <ul id="menu">
        <li><a href="#services">Services</a></li>
        <li><a href="#contact">Contact</a></li>
      </ul>
    </nav>
  </header>
  <main id="main">
    <section class="hero">
      <h1>What we do, in one line</h1>
      <p>Who it is for and why it helps.</p>
      <a class="button button--primary" href="#contact">Get in touch</a>
    </section>
  </main>
  <footer class="site-footer">
    <p>&copy; Site name</p>
  </footer>
</body>
</html>
)html";

// The table is built on the first call and every call returns the same object. It holds pointers
// to string literals, which live as long as the program, so no text is copied into it.
const QHash<QString, const char*>& guidance()
{
    // Keys must equal the asset path exactly, including case and the ".txt" ending of the
    // templates. A document without a row here is not found, and textFor then answers with a
    // placeholder.
    static const QHash<QString, const char*> texts = {
        {"assets/skills/web/SKILL.md", webSkill},
        {"assets/skills/web/tiers.md", webTiers},
        {"assets/skills/web/scaffold.md", webScaffold},
        {"assets/skills/web/architecture.md", webArchitecture},
        {"assets/skills/web/performance.md", webPerformance},
        {"assets/skills/web/accessibility.md", webAccessibility},
        {"assets/skills/web/visual_design.md", webVisualDesign},
        {"assets/skills/web/components.md", webComponents},
        {"assets/skills/web/templates/tokens.css.txt", webTokensCss},
        {"assets/skills/web/templates/index.html.txt", webIndexHtml},
    };
    return texts;
}

} // namespace

// None is an ordinary answer, not a failure: it tells textFor to generate the placeholder.
std::optional<QString> OrvaneSkillPackSeeder::guidanceFor(const QString& assetPath)
{
    const auto found = guidance().constFind(assetPath);
    // Comparing with cend is valid because both calls to guidance() reach the same hash.
    if (found == guidance().cend())
        return std::nullopt;
    // Each call decodes a fresh copy that the caller owns. The length comes from the terminating
    // zero, so a text must not contain a zero character, or the rest would be cut off.
    return QString::fromUtf8(found.value());
}
