// The written guidance of the built-in web and Flutter packs, one document per
// asset path. Each Markdown document is cut at its "## " headings into the
// sections a turn may receive, so every heading opens a self-contained rule set.

#include "services/ai/context/orvane_skill_pack_seeder.h"

#include <QHash>

namespace {

// Holds the stack and working rules that webTiers calls the core tier. Other web documents build
// on its static-export rule: webScaffold wants link targets that exist at build time,
// webArchitecture renders at build time and webPerformance has images compressed beforehand, so a
// change of the export mode touches those three too. The raw literals use the delimiter md, so
// quotes and parentheses may stand freely in the text; a literal ends at the first )md that a
// quote follows.
const char* const webSkill = R"md(# Web projects: stack and working rules

Rules for the web projects this program creates. They are instructions for the
coding agent, not files to copy into the project.

## Stack
- Next.js with the App Router and TypeScript in strict mode; the site is a
  static export (`output: 'export'` in `next.config.ts`), so there is no
  server at run time: no API routes, no server actions, no request-time data.
- Routes are folders under `app/`: `app/page.tsx` is the home page,
  `app/layout.tsx` the root layout, `app/globals.css` the global stylesheet.
- Shared components live in `components/`, plain modules in `lib/`, static
  files in `public/` (served from `/`). Import through the `@/` alias.
- Add a dependency only when the user's request needs it; prefer what the
  project already uses.

## Working on a request
1. Read `app/layout.tsx`, `app/page.tsx` and the components they use before
   writing; keep the structure that is there.
2. Change the smallest set of files that does the job; keep exported names
   and `id`s stable, other pages may use them.
3. Keep the project building: `npm run build` must pass the type check and
   the static export.
4. Say in one short paragraph which files changed and why.

## Content
- Real copy beats lorem ipsum: when the user gives no text, write short,
  plausible copy for their kind of business and say it is a draft.
- Every image has a meaningful `alt` text, or `alt=""` when it is decorative.
- One `h1` per page; headings follow the outline without skipped levels.
)md";

// Settles which document wins when two disagree. The exception in its last sentence outranks even
// the user: if a request asks for body text at a contrast of 3:1, the 4.5:1 of webAccessibility
// still holds. A new web tier has to be described here as well, or the agent has no rule for where
// it ranks.
const char* const webTiers = R"md(# How the web pack is organised

## The tiers
- **core**: the stack and the working rules; every turn gets them.
- **scaffold**: what a new project holds and where new files go.
- **featureDocs**: component structure, performance and accessibility; read
  for structural changes.
- **ui**: visual design and components; read when the request changes how
  the site looks.

## Precedence
The more specific tier wins for its topic (ui over core for visuals,
featureDocs over core for structure); the user's explicit request wins over
all of them, except for accessibility and security rules.
)md";

// The rule about links follows from the static export: no server is there to render a route on
// request, so a link to a page that was not built leads nowhere. The folder tree sits in a code
// fence and has no line that starts with "## ", which could otherwise be taken for a section
// heading and cut the tree in two.
const char* const webScaffold = R"md(# What a new web project holds

## Project layout
```
app/layout.tsx        root layout: <html>, <body>, metadata, global CSS
app/page.tsx          the home page
app/globals.css       design tokens (custom properties) and base styles
components/           React components, one per file, PascalCase names
lib/                  plain TypeScript modules (motion, configuration)
public/               images, icons and other static files
next.config.ts        static export settings
```

## Adding a page
- A new route is a folder with its own `page.tsx` (`app/about/page.tsx`
  serves `/about`); give it `export const metadata` with a title and a
  description.
- Link between pages with `next/link`; with the static export every link
  must point at a route that exists at build time.

## Naming
- Component files and exports in PascalCase (`components/SiteHeader.tsx`),
  modules in camelCase (`lib/formatPrice.ts`), route folders in lower case
  with hyphens.
)md";

// Browser code belongs in useEffect because components are also rendered during the build, where
// window and document do not exist; effects do not run there. The rule to keep client components
// small serves the download budget in webPerformance, and the custom properties named here are the
// ones webVisualDesign asks for.
const char* const webArchitecture = R"md(# Component structure

## Server and client components
- Components under `app/` are server components by default and render at
  build time; keep them that way.
- Add `'use client'` only to a component that needs state, effects or
  browser APIs, and keep such components small: pass them data as props
  from a server component.
- Browser-only code (`window`, `document`, observers) runs inside
  `useEffect` and cleans up in the effect's return.

## Styles
- Colours, sizes and durations are custom properties in `app/globals.css`;
  components use the properties, not raw values.
- Layout uses CSS grid for page regions and flexbox inside components;
  selectors stay flat, no `!important`.

## Data and assets
- Content that several components share lives in a typed module under
  `lib/`, not copied into each component.
- Static files go in `public/` and are referenced by their path from `/`.
)md";

// The image rules serve the budgets above them: a known width and height let the browser reserve
// the space before the file arrives, so nothing shifts. Motion is limited to transform and opacity
// because browsers can usually animate these without computing the layout again for each frame.
const char* const webPerformance = R"md(# Performance

## Budgets
- Largest contentful paint under 2.5 s on a mid-range phone; no layout
  shift from images, fonts or late content.
- Keep client components and their dependencies few: each one adds to the
  JavaScript every visitor downloads.

## Images and fonts
- Give every image its `width` and `height` (or an `aspect-ratio`); load
  images below the first screen with `loading="lazy"`.
- With the static export, images are served as they are: size and compress
  them before they go into `public/`.
- Load fonts through `next/font`; at most two families.

## Motion
- Animate `transform` and `opacity` only; respect
  `prefers-reduced-motion` by turning movement off.
)md";

// Real buttons and links are asked for because they bring keyboard focus and activation with them,
// which a clickable div lacks. webTiers places this document above the user's request, so
// loosening a number here loosens a limit that a request cannot otherwise lift.
const char* const webAccessibility = R"md(# Accessibility

## Structure
- Landmarks on every page: `header`, `nav`, `main`, `footer`; a "Skip to
  content" link as the first focusable element.
- Buttons are `<button>`, links are `<a href>` or `next/link`; never a
  clickable `div`.

## Colour and focus
- Text contrast at least 4.5:1 (3:1 for large text and outlines).
- Every interactive element shows a visible focus outline.

## Forms
- Every field has a `<label>`; errors are announced in text next to the
  field, not by colour alone.
)md";

// The example scale multiplies each step by 1.25: from 16 px it gives 20, 25 and 31.25 px. The
// spacing scale runs in steps of 4 px, so 8, 12 and 16 fit and 10 does not. Colours chosen by
// these rules must still reach the contrast that webAccessibility sets.
const char* const webVisualDesign = R"md(# Visual design

## Type
- One display face for headings, one text face for body copy; a modular
  scale (for example 1.25) from a 16 px base.
- Body lines of 60 to 75 characters; line height 1.5 for body text.

## Colour
- One brand colour, one accent and a neutral ramp of five to seven steps,
  each a custom property in `app/globals.css`.
- Use the accent sparingly: calls to action and key highlights.

## Space and rhythm
- A spacing scale in multiples of 4 px; generous space between sections.
- A single column on phones; wider layouts from about 768 px.
)md";

// The menu button has to be a client component because toggling the list needs state, which
// webArchitecture allows only behind 'use client'. The expected format goes into the label since a
// placeholder disappears as soon as the user types.
const char* const webComponents = R"md(# Components

## Buttons
- Primary, secondary and text variants; one primary action per section.
- Touch targets of at least 44 by 44 px; hover, focus, active and disabled
  states.

## Cards
- Image, title, one or two lines of text, one action.

## Navigation
- Up to six top-level items; on narrow screens a menu button (a client
  component) that toggles the list and sets `aria-expanded`.

## Form fields
- Labels above fields; the expected format in the label, not only as
  placeholder text.
)md";

// The seven folders under lib/ are named again in flutterAppScaffold and in the Flutter editing
// rules of orvane_skill_prompt_text.cpp. Both texts can reach the agent in one turn, so a folder
// renamed in one place must be renamed in the others, or the instructions contradict each other.
const char* const flutterAppSkill = R"md(# Flutter app projects: stack and working rules

Rules for the Flutter app projects this program creates. They are
instructions for the coding agent, not files to copy into the project.

## Stack
- Flutter with Dart's sound null safety; state through Riverpod providers
  that expose `ChangeNotifier` controllers.
- Code lives under `lib/`: screens in `lib/view/`, reusable widgets in
  `lib/widgets/`, controllers in `lib/controller/`, data classes in
  `lib/model/`, network and cloud access in `lib/remote/`, local storage in
  `lib/locale/`, shared helpers and constants in `lib/utils/`.
- Add a package to `pubspec.yaml` only when the request needs it; never a
  second state-management package.

## Working on a request
1. Read the screens, controllers and models the request touches before
   writing; follow the folders and names that are there.
2. Change the smallest set of files that does the job; keep public class
   and method names stable.
3. Keep `flutter analyze` free of errors and warnings.
4. Say in one short paragraph which files changed and why.

## Finishing
- No `print` left in committed code; no hard-coded secrets or keys.
- Every new screen handles loading, empty and error states.
)md";

// Unlike the web pack this one describes no ui tier, and the exception to the user's word covers
// security rules alone, not accessibility. Keep the list in step with the app documents registered
// in guidance().
const char* const flutterAppTiers = R"md(# How the Flutter app pack is organised

## The tiers
- **core**: the stack and the working rules; every turn gets them.
- **scaffold**: the folders of a project and where new files go.
- **featureDocs**: controllers, data flow and errors; read for structural
  changes.

## Precedence
The more specific tier wins for its topic; the user's explicit request wins
over all of them, except for security rules.
)md";

// The names in angle brackets are patterns to fill in: a settings screen becomes
// lib/view/settings_view.dart, and a cart feature becomes
// lib/controller/cart_controller/controller_cart.dart. The stateful widget is asked for when a
// screen owns animation or text controllers because those need a dispose method to release them.
const char* const flutterAppScaffold = R"md(# Where things go in a Flutter app project

## Folders
```
lib/main.dart                         start-up: bindings, ProviderScope, app
lib/view/<name>_view.dart             one screen per file
lib/widgets/<area>/                   widgets shared by several screens
lib/controller/<feature>_controller/  controller_<feature>.dart
lib/model/                            plain data classes
lib/remote/                           HTTP and cloud access
lib/locale/                           on-device storage
lib/utils/                            constants, colours, helpers
```

## Adding a screen
- A `ConsumerWidget` (or `ConsumerStatefulWidget` when it owns animation
  or text controllers) in `lib/view/`, registered wherever the project
  keeps its routes.
- The screen reads its controller through a provider and calls the
  controller's methods; it holds no business logic of its own.

## Naming
- Files in snake_case, classes in PascalCase, private members with a
  leading underscore.
)md";

// Widgets that watch a provider rebuild on notifyListeners, so a field changed directly from a
// widget would leave the screen showing old data. The check after an await is needed because the
// user may have left the screen meanwhile, and touching the state of a disposed widget or
// controller raises an error.
const char* const flutterAppArchitecture = R"md(# Controllers and data flow

## Controllers
- One `ChangeNotifier` controller per feature, exposed by a provider; it
  owns the feature's state and calls `notifyListeners()` after a change.
- Widgets watch the provider to rebuild and read it to send intents; they
  never change a controller's fields directly.
- Dispose timers, streams and subscriptions in the controller's `dispose`.

## Data
- Models are immutable classes with `fromJson`/`toJson` and `copyWith`.
- Network and cloud calls live in `lib/remote/`; controllers call them and
  turn failures into state the screen can show.

## Errors and loading
- Every async action has a loading state, a success state and an error
  state with a message the user understands; never swallow an exception.
- Check `mounted` (or the controller's own disposal) after every `await`
  before touching state.
)md";

// Names the app folders itself because the game pack registers no scaffold document and no tiers
// document: this text and flutterGameArchitecture are all the guidance it has. A change to the app
// layout therefore has to be repeated here.
const char* const flutterGameSkill = R"md(# Flutter game projects: stack and working rules

Rules for the Flutter game projects this program creates. They are
instructions for the coding agent, not files to copy into the project.

## Stack
- Flutter with Dart's sound null safety; game state through Riverpod
  providers that expose `ChangeNotifier` controllers, as in the app layout
  (`lib/view/`, `lib/widgets/`, `lib/controller/`, `lib/model/`).
- The play field is a widget of its own; menus, scores and settings are
  ordinary Flutter screens around it.
- Add a package only when the request needs it.

## Working on a request
1. Read the game's controller and play-field widget before writing.
2. Change the smallest set of files that does the job; keep
   `flutter analyze` clean.
3. Say in one short paragraph which files changed and why.
)md";

// Advancing by elapsed time keeps the speed equal on different displays. An object moving 120
// units per second advances 2 units per tick at 60 ticks per second and 1 unit at 120, so it
// covers the same distance; a fixed step per frame would double its speed on the faster display.
const char* const flutterGameArchitecture = R"md(# Game structure

## Game loop
- One ticker (`Ticker` or `AnimationController`) drives the play field;
  each tick advances the game state by the elapsed time, never by a fixed
  step per frame.
- The game state is plain data in the controller; the play field paints
  it (`CustomPainter` or widgets) and sends input to the controller.

## Input and pause
- Touch and keyboard input map to game intents in one place.
- Pause the ticker when the app goes to the background and when a menu
  covers the play field.

## Assets and sound
- Images and sounds are declared under `flutter: assets:` in
  `pubspec.yaml` and loaded once before play starts.
)md";

// Builds the table on the first call and returns the same one from then on, so no QString is
// created during program start and the initialisation is thread-safe. A QHash has no dependable
// order; whoever needs the documents in sequence must take it from the catalogue.
const QHash<QString, const char*>& guidance()
{
    // Each key must equal the catalogue's asset path exactly, including upper and lower case as in
    // SKILL.md. A misspelt key raises no error: the document then counts as one the set does not
    // hold. If a key stood here twice, the later entry would win. The values are bare pointers to
    // literals, which live as long as the program.
    static const QHash<QString, const char*> texts = {
        {"assets/skills/web/SKILL.md", webSkill},
        {"assets/skills/web/tiers.md", webTiers},
        {"assets/skills/web/scaffold.md", webScaffold},
        {"assets/skills/web/architecture.md", webArchitecture},
        {"assets/skills/web/performance.md", webPerformance},
        {"assets/skills/web/accessibility.md", webAccessibility},
        {"assets/skills/web/visual_design.md", webVisualDesign},
        {"assets/skills/web/components.md", webComponents},
        {"assets/skills/flutter/app/SKILL.md", flutterAppSkill},
        {"assets/skills/flutter/app/tiers.md", flutterAppTiers},
        {"assets/skills/flutter/app/scaffold.md", flutterAppScaffold},
        {"assets/skills/flutter/app/architecture.md", flutterAppArchitecture},
        {"assets/skills/flutter/game/SKILL.md", flutterGameSkill},
        {"assets/skills/flutter/game/architecture.md", flutterGameArchitecture},
    };
    return texts;
}

} // namespace

// Looks the path up as it is given, with no trimming or change of case.
// "assets/skills/web/tiers.md" finds its text, while "web/tiers.md" gives none. The empty optional
// keeps a missing document distinct from one whose text is empty.
std::optional<QString> OrvaneSkillPackSeeder::guidanceFor(const QString& assetPath)
{
    // constFind leaves the table unchanged for an unknown path. Comparing with cend() from a
    // second call is valid because both calls return the same static hash.
    const auto found = guidance().constFind(assetPath);
    if (found == guidance().cend())
        return std::nullopt;
    // Decodes the literal anew on each call, so the caller owns the string it gets; a caller that
    // needs the text often should keep it.
    return QString::fromUtf8(found.value());
}
