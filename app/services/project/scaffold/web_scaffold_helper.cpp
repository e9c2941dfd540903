// The files of a new web project.
#include "services/project/scaffold/web_scaffold_helper.h"

#include "model/project/project_type.h"
#include "infra/app_constant/app_constant.h"
#include "services/project/scaffold/scaffold_files.h"

#include <QFileInfo>

#include <QRegularExpression>

namespace WebScaffoldHelper {

namespace {

// The 'export' output makes "next build" write a static site to out/, which the .gitignore below
// leaves out. These templates are raw literals, so their text must not contain a closing
// parenthesis directly followed by a double quote, which would end the literal.
const char* const nextConfig = R"(import type { NextConfig } from 'next';

const nextConfig: NextConfig = {
  output: 'export',
  reactStrictMode: true,
  // Keep Simulator free of Next's corner badges (the pinned Next.js takes an
  // object here; "false" is refused as an invalid option).
  devIndicators: { appIsrStatus: false, buildActivity: false },
};

export default nextConfig;
)";

const char* const tsconfig = R"({
  "compilerOptions": {
    "target": "ES2017",
    "lib": ["dom", "dom.iterable", "esnext"],
    "allowJs": true,
    "skipLibCheck": true,
    "strict": true,
    "noEmit": true,
    "esModuleInterop": true,
    "module": "esnext",
    "moduleResolution": "bundler",
    "resolveJsonModule": true,
    "isolatedModules": true,
    "jsx": "preserve",
    "incremental": true,
    "plugins": [{ "name": "next" }],
    "paths": { "@/*": ["./*"] }
  },
  "include": ["next-env.d.ts", "**/*.ts", "**/*.tsx", ".next/types/**/*.ts"],
  "exclude": ["node_modules"]
}
)";

// Next.js maintains this file itself; it is written up front so that the types are known before
// the first run, and tsconfig.json includes it by name.
const char* const nextEnv = R"(/// <reference types="next" />
/// <reference types="next/image-types/global" />
)";

// ".dart_tool/" joins ".orvane/": both hold the running IDE's local files,
// among them its bridge token and address, which must never be committed.
const char* const gitignore = R"(# dependencies
node_modules/
.pnp
.pnp.js

# next
.next/
out/

# debug / env
npm-debug.log*
yarn-debug.log*
yarn-error.log*
.env*.local

# misc
.DS_Store
*.pem

# orvane (local IDE metadata — contains a per-session bridge token)
.orvane/
.dart_tool/
)";

// The data-orvane-blank-canvas attribute is the hook for the canvas rule in styleSheetTail, so the
// two must change together.
const char* const blankPage = R"(export default function HomePage() {
  return <main id="main" data-orvane-blank-canvas />;
}
)";

// Keeps the blank-canvas attribute so that the same style rule applies. It imports
// ScrollWorldMount, which fileTable adds for "web_scroll" only, so no other type can use this
// page.
const char* const scrollWorldPage = R"(import ScrollWorldMount from '@/components/ScrollWorldMount';

export default function HomePage() {
  return (
    <main id="main" data-orvane-blank-canvas data-orvane-scroll-world-scaffold>
      <ScrollWorldMount />
    </main>
  );
}
)";

// Shared end of both style sheets. It uses --color-bg and --color-text, which the part in front
// has to define. The single %1 is the canvas background; a "%" followed by a digit anywhere else
// would be taken for a placeholder too, while "100%;" is not.
const char* const styleSheetTail = R"(
*,
*::before,
*::after {
  box-sizing: border-box;
}

html,
body {
  margin: 0;
  min-height: 100%;
}

body {
  min-height: 100vh;
  background: var(--color-bg);
  color: var(--color-text);
}

main[data-orvane-blank-canvas] {
  min-height: 100vh;
  background: %1;
}

@media (prefers-reduced-motion: reduce) {
  html {
    scroll-behavior: auto;
  }
}
)";

QString blankStyleSheet()
{
    // The arg call binds to the tail alone, before the two parts are joined, so the text in front
    // is not searched for placeholders.
    return QStringLiteral("/* Blank canvas — AI locks design-family + tokens when designing */\n"
                          ":root {\n  --color-bg: #ffffff;\n  --color-text: #111111;\n}\n") +
           QString::fromUtf8(styleSheetTail).arg(QStringLiteral("#ffffff"));
}

QString darkStyleSheet()
{
    // The canvas takes var(--color-bg) here instead of a fixed colour, so changing that one token
    // recolours both the body and the canvas.
    return QStringLiteral("/* Cinematic scroll-world — dark flight canvas (vendor engine sets --sw-* on .sw-root) */\n"
                          ":root {\n  --color-bg: #001428;\n  --color-text: #f5f0e8;\n}\n") +
           QString::fromUtf8(styleSheetTail).arg(QStringLiteral("var(--color-bg)"));
}

// The lib/motion.ts of a scroll project. MotionRoot imports initOrvaneMotion from it, and the pack
// that other types get in its place has to export the same function. Its type allows only 'subtle'
// and 'standard', which fits the 'subtle' that intensityForType gives "web_scroll". Old triggers
// are killed before new ones are made, so a second run does not stack them. With reduced motion
// the elements are shown at once and the cleanup does nothing.
const char* const lightOverlayMotion = R"(/**
 * Cinematic scroll-world — light overlay motion only.
 * Camera flight is vendor public/js/scrub-engine.js (scroll-scrubbed video).
 */
import gsap from 'gsap';
import { ScrollTrigger } from 'gsap/ScrollTrigger';

gsap.registerPlugin(ScrollTrigger);

type MotionIntensity = 'subtle' | 'standard';

const INTENSITY: Record<MotionIntensity, { y: number; dur: number }> = {
  subtle: { y: 16, dur: 0.45 },
  standard: { y: 28, dur: 0.65 },
};

function prefersReducedMotion() {
  return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** @returns cleanup — call on Next.js route change / unmount */
export function initOrvaneMotion(
  opts: { intensity?: MotionIntensity } = {},
): () => void {
  const cfg = INTENSITY[opts.intensity || 'subtle'] || INTENSITY.subtle;

  ScrollTrigger.getAll().forEach((t) => t.kill());
  gsap.globalTimeline.clear();

  if (prefersReducedMotion()) {
    document.querySelectorAll('[data-reveal]').forEach((el) => {
      const node = el as HTMLElement;
      node.style.opacity = '1';
      node.style.transform = 'none';
    });
    return () => {};
  }

  const ctx = gsap.context(() => {
    gsap.utils.toArray<HTMLElement>('[data-reveal]').forEach((el) => {
      gsap.set(el, { opacity: 0, y: cfg.y });
      gsap.to(el, {
        opacity: 1,
        y: 0,
        duration: cfg.dur,
        ease: 'power2.out',
        scrollTrigger: { trigger: el, start: 'top 88%', once: true },
      });
    });
  });

  return () => ctx.revert();
};
)";

const char* const robots = "User-agent: *\nAllow: /\n";

// Mounts the engine in one of three ways: at once if it is already loaded, on the load event of a
// script tag that is already there, or after adding that tag. React's strict mode, switched on in
// next.config.ts, runs effects twice in development. The first run adds the script and is then
// cancelled, and the second finds the tag and waits for it, so the world is mounted once. The
// script address is served from public/js/scrub-engine.js, which fileTable writes.
const char* const scrollWorldMount = R"('use client';

import { useEffect, useRef } from 'react';
import { scrollWorldConfig } from '@/lib/scrollWorldConfig';

declare global {
  interface Window {
    mountScrollWorld?: (
      container: HTMLElement,
      config: Record<string, unknown>,
    ) => void;
  }
}

/**
 * Loads vendor scrub-engine.js (shipped at project creation) and mounts the
 * scroll-scrubbed camera flight. Extend lib/scrollWorldConfig.ts — never
 * reimplement mountScrollWorld with GSAP pin / Ken Burns.
 */
export default function ScrollWorldMount() {
  const worldRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let cancelled = false;

    const boot = () => {
      if (cancelled || !worldRef.current || !window.mountScrollWorld) return;
      window.mountScrollWorld(worldRef.current, scrollWorldConfig);
    };

    if (window.mountScrollWorld) {
      boot();
      return () => {
        cancelled = true;
      };
    }

    const existing = document.querySelector<HTMLScriptElement>(
      'script[data-orvane-scrub-engine]',
    );
    if (existing) {
      existing.addEventListener('load', boot);
      return () => {
        cancelled = true;
        existing.removeEventListener('load', boot);
      };
    }

    const script = document.createElement('script');
    script.src = '/js/scrub-engine.js';
    script.async = true;
    script.dataset.orvaneScrubEngine = 'true';
    script.onload = boot;
    document.body.appendChild(script);

    return () => {
      cancelled = true;
    };
  }, []);

  return <div id="world" ref={worldRef} data-orvane-scroll-world />;
}
)";

// Six sections go with five connectors, one for each step between neighbours and named after the
// scene it leads to: conn-01-approach joins the skyline to the approach. Paths beginning with
// /images and /video are served from public/. The still, dive and connector names are repeated in
// requiredAssets, so a renamed or added scene has to be changed in both.
const char* const scrollWorldConfig = R"(/**
 * Scroll-world flight config for vendor mountScrollWorld (public/js/scrub-engine.js).
 *
 * Orvane Cinematic Web: customize labels/copy/accent — asset paths are pre-wired.
 * Run generate_image for each `still` path; wire MP4s for `clip` + connectors[].
 * Do NOT create lib/scrollWorld.ts — that becomes a Ken Burns slideshow.
 */
export const scrollWorldConfig = {
  brand: { name: 'YOUR BRAND', href: '#top' },
  hint: 'scroll to fly in',
  diveScroll: 1.3,
  connScroll: 0.9,
  sections: [
    {
      id: 'skyline',
      label: 'Skyline',
      still: '/images/scene-01-skyline.webp',
      clip: '/video/dive-01-skyline.mp4',
      accent: '#c8a96e',
      eyebrow: 'Overview',
      title: 'Arrive from above',
      body: 'Edit this beat for your property, hotel, or brand story.',
    },
    {
      id: 'approach',
      label: 'Approach',
      still: '/images/scene-02-approach.webp',
      clip: '/video/dive-02-approach.mp4',
      accent: '#b8956a',
      eyebrow: 'Exterior',
      title: 'Descend toward the entrance',
      body: 'Continuous camera flight — scroll scrubs video time, not still zoom.',
    },
    {
      id: 'lobby',
      label: 'Lobby',
      still: '/images/scene-03-lobby.webp',
      clip: '/video/dive-03-lobby.mp4',
      accent: '#a67c52',
      eyebrow: 'Arrival',
      title: 'Cross the threshold',
      body: 'Photoreal stills via generate_image; identical style preamble every scene.',
    },
    {
      id: 'suite',
      label: 'Suite',
      still: '/images/scene-04-suite.webp',
      clip: '/video/dive-04-suite.mp4',
      accent: '#9a6f4a',
      eyebrow: 'Interior',
      title: 'Move through the signature space',
      body: 'Replace placeholder copy with business-specific messaging.',
    },
    {
      id: 'amenity',
      label: 'Amenity',
      still: '/images/scene-05-amenity.webp',
      clip: '/video/dive-05-amenity.mp4',
      accent: '#8d6342',
      eyebrow: 'Experience',
      title: 'Reveal the highlight amenity',
      body: 'Dive + connector MP4s live in public/video/ per pipeline.md.',
    },
    {
      id: 'finale',
      label: 'Finale',
      still: '/images/scene-06-finale.webp',
      clip: '/video/dive-06-finale.mp4',
      accent: '#e8d5b0',
      eyebrow: 'Reserve',
      title: 'Land on your call to action',
      body: 'Final beat — swap headline and CTA for the business.',
      cta: {
        primary: { label: 'Book a tour', href: '#contact' },
        secondary: { label: 'View gallery', href: '#gallery' },
      },
    },
  ],
  connectors: [
    '/video/conn-01-approach.mp4',
    '/video/conn-02-lobby.mp4',
    '/video/conn-03-suite.mp4',
    '/video/conn-04-amenity.mp4',
    '/video/conn-05-finale.mp4',
  ],
};
)";

// Tells whoever produces the media which files to make. The names have to match those in
// scrollWorldConfig exactly, as the page looks for them under those paths.
const char* const requiredAssets = R"(# Scroll-world assets (required)

Generate **photoreal** stills with `generate_image` — one file per path below.
Use the **same VODADO style preamble** on every scene.
Never use Unsplash/Pexels hotlinks or SVG shape placeholders.

## Stills (`public/images/`)

- `scene-01-skyline.webp`
- `scene-02-approach.webp`
- `scene-03-lobby.webp`
- `scene-04-suite.webp`
- `scene-05-amenity.webp`
- `scene-06-finale.webp`

## Dive clips (`public/video/`)

- `dive-01-skyline.mp4` … `dive-06-finale.mp4`

## Connector clips (`public/video/`)

- `conn-01-approach.mp4` … `conn-05-finale.mp4`

Until MP4s exist, the vendor engine shows still posters — **not** Ken Burns zoom.
Generate dive and connector clips per the Orvane cinematic web pipeline.
)";

} // namespace

// The id is first resolved through ProjectType, and a result that is not a web type becomes
// "web_premium". intensityForType and fileTable compare ids literally, so they expect the id
// returned from here.
QString resolveWebTypeId(const QString& typeId)
{
    const QString resolved = ProjectType::fromId(typeId).id;
    return ProjectType::isWebTypeId(resolved) ? resolved : QStringLiteral("web_premium");
}

// The answer is pasted into MotionRoot.tsx as a string, so lib/motion.ts must know the word. Every
// id other than the two named here, "web_premium" included, gets "cinematic".
QString intensityForType(const QString& resolvedTypeId)
{
    if (resolvedTypeId == QLatin1String("web_basic"))
        return QStringLiteral("standard");
    if (resolvedTypeId == QLatin1String("web_scroll"))
        return QStringLiteral("subtle");
    return QStringLiteral("cinematic");
}

// Makes the npm name, with hyphens where the Dart names have underscores. "My Shop 2!" becomes
// "my-shop-2-" and then "my-shop-2". A name without any ASCII letter or digit leaves nothing and
// gives the fallback. Only a-z, 0-9 and "-" can remain of the project name, so it goes into the
// JSON without escaping.
QString packageName(const QString& projectName)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString name = projectName.toLower();
    name.replace(others, QStringLiteral("-"));
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return name.isEmpty() ? QString::fromLatin1(fallbackPackageName) : name;
}

// Escapes text for a single-quoted JavaScript string, so double quotes stay as they are. "It's"
// becomes "It\'s". The loop works on UTF-16 units; the halves of a surrogate pair reach the
// default case one after the other and stay together.
QString jsStringEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        // U+2028 and U+2029 count as line ends in JavaScript, and before ES2019 they were not
        // allowed unescaped inside a string.
        case 0x2028: out += QStringLiteral("\\u2028"); break;
        case 0x2029: out += QStringLiteral("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// Both values go in through one arg call, which fills the placeholders in a single pass, so
// nothing in the first value can be mistaken for the second placeholder. The caret before the
// version lets npm take later compatible releases. gsap is listed because lib/motion.ts imports
// it.
QString nextPackageJson(const QString& projectName)
{
    return QStringLiteral(R"({
  "name": "%1",
  "private": true,
  "scripts": {
    "dev": "next dev",
    "build": "next build",
    "start": "next start",
    "lint": "next lint"
  },
  "dependencies": {
    "gsap": "^3.12.5",
    "next": "^%2",
    "react": "^19.0.0",
    "react-dom": "^19.0.0"
  },
  "devDependencies": {
    "@types/node": "^22.10.0",
    "@types/react": "^19.0.0",
    "@types/react-dom": "^19.0.0",
    "typescript": "^5.7.0"
  }
}
)")
        .arg(packageName(projectName), AppConstant::nextVersion);
}

// The root layout, which wraps every page in MotionRoot and loads the global styles. The title
// stands in single quotes, so the project name must pass through jsStringEscape; without it a name
// such as "Anna's Shop" would end the string early and break the build.
QString nextLayoutTsx(const QString& projectName)
{
    return QStringLiteral(R"(import type { Metadata } from 'next';
import MotionRoot from '@/components/MotionRoot';
import './globals.css';

export const metadata: Metadata = {
  title: '%1',
  description: '',
};

export default function RootLayout({
  children,
}: Readonly<{
  children: React.ReactNode;
}>) {
  return (
    <html lang="en">
      <body>
        <MotionRoot>{children}</MotionRoot>
      </body>
    </html>
  );
}
)")
        .arg(jsStringEscape(projectName));
}

// The intensity is inserted without escaping, so it should come from intensityForType. The empty
// dependency list runs the effect once per mount, and the typeof test copes with a motion file
// whose function returns nothing.
QString nextMotionRootTsx(const QString& intensity)
{
    return QStringLiteral(R"('use client';

import { useEffect } from 'react';
import { initOrvaneMotion } from '@/lib/motion';

export default function MotionRoot({
  children,
}: Readonly<{
  children: React.ReactNode;
}>) {
  useEffect(() => {
    const cleanup = initOrvaneMotion({ intensity: '%1' });
    return typeof cleanup === 'function' ? cleanup : undefined;
  }, []);

  return <>{children}</>;
}
)")
        .arg(intensity);
}

// Builds the whole project in memory and writes nothing; the paths are relative to the project
// root. "web_scroll" gets 18 files and every other type 13. The caller supplies the large texts:
// cinematicMotionPack is used only without scroll and scrubEngineJs only with it, so the unused
// one has no effect.
QList<File> fileTable(const QString& projectName, const QString& resolvedTypeId, const QString& cinematicMotionPack,
                      const QString& scrubEngineJs, const QString& readme)
{
    const bool scroll = resolvedTypeId == QLatin1String("web_scroll");
    // Converts the texts built as QString. The constant templates are already plain bytes and are
    // copied directly.
    const auto utf8 = [](const QString& text) { return text.toUtf8(); };
    QList<File> files{
        {QStringLiteral("package.json"), utf8(nextPackageJson(projectName))},
        {QStringLiteral("next.config.ts"), QByteArray(nextConfig)},
        {QStringLiteral("tsconfig.json"), QByteArray(tsconfig)},
        {QStringLiteral("next-env.d.ts"), QByteArray(nextEnv)},
        {QStringLiteral(".gitignore"), QByteArray(gitignore)},
        {QStringLiteral("app/layout.tsx"), utf8(nextLayoutTsx(projectName))},
        {QStringLiteral("app/page.tsx"), QByteArray(scroll ? scrollWorldPage : blankPage)},
        {QStringLiteral("app/globals.css"), utf8(scroll ? darkStyleSheet() : blankStyleSheet())},
        {QStringLiteral("components/MotionRoot.tsx"), utf8(nextMotionRootTsx(intensityForType(resolvedTypeId)))},
        {QStringLiteral("lib/motion.ts"), scroll ? QByteArray(lightOverlayMotion) : utf8(cinematicMotionPack)},
        {QStringLiteral("public/robots.txt"), QByteArray(robots)},
        {QStringLiteral("public/images/.gitkeep"), QByteArray()},
    };
    // These files depend on each other: the scroll page imports the mount component, which imports
    // the config and loads the engine script. Leaving one out would break the page. The empty
    // .gitkeep files are there because git does not record empty folders.
    if (scroll) {
        files.append({QStringLiteral("components/ScrollWorldMount.tsx"), QByteArray(scrollWorldMount)});
        files.append({QStringLiteral("lib/scrollWorldConfig.ts"), QByteArray(scrollWorldConfig)});
        files.append({QStringLiteral("public/images/REQUIRED_ASSETS.md"), QByteArray(requiredAssets)});
        files.append({QStringLiteral("public/video/.gitkeep"), QByteArray()});
        files.append({QStringLiteral("public/js/scrub-engine.js"), utf8(scrubEngineJs)});
    }
    files.append({QStringLiteral("README.md"), utf8(readme)});
    return files;
}

} // namespace WebScaffoldHelper

namespace WebScaffoldHelper {

QString flutterWebIndexHtml(const QString& packageName)
{
    // The name goes into attribute values enclosed in double quotes, where a quote of its own
    // would end the value.
    const QString name = QString(packageName).remove(QLatin1Char('"'));
    // $FLUTTER_BASE_HREF has to stay as written, since the Flutter build replaces it with the real
    // base path. The single arg call fills all three places marked %1.
    return QStringLiteral("<!DOCTYPE html>\n"
                          "<html>\n"
                          "<head>\n"
                          "  <base href=\"$FLUTTER_BASE_HREF\">\n"
                          "  <meta charset=\"UTF-8\">\n"
                          "  <meta content=\"IE=Edge\" http-equiv=\"X-UA-Compatible\">\n"
                          "  <meta name=\"description\" content=\"%1 preview\">\n"
                          "  <meta name=\"mobile-web-app-capable\" content=\"yes\">\n"
                          "  <meta name=\"apple-mobile-web-app-status-bar-style\" content=\"black\">\n"
                          "  <meta name=\"apple-mobile-web-app-title\" content=\"%1\">\n"
                          "  <title>%1</title>\n"
                          "  <link rel=\"manifest\" href=\"manifest.json\">\n"
                          "</head>\n"
                          "<body>\n"
                          "  <script src=\"flutter_bootstrap.js\" async></script>\n"
                          "</body>\n"
                          "</html>\n")
        .arg(name);
}

QString flutterWebManifestJson(const QString& packageName)
{
    // A double quote would end the JSON string here, so it is removed in the same way as for the
    // index page.
    const QString name = QString(packageName).remove(QLatin1Char('"'));
    return QStringLiteral("{\n"
                          "  \"name\": \"%1\",\n"
                          "  \"short_name\": \"%1\",\n"
                          "  \"start_url\": \".\",\n"
                          "  \"display\": \"standalone\",\n"
                          "  \"background_color\": \"#0D0D0D\",\n"
                          "  \"theme_color\": \"#0D0D0D\",\n"
                          "  \"description\": \"Orvane Rezidez app preview\",\n"
                          "  \"orientation\": \"portrait-primary\",\n"
                          "  \"prefer_related_applications\": false\n"
                          "}\n")
        .arg(name);
}

void ensureWebPlatform(const QString& packageName, const QString& projectFolder)
{
    // joined checks only the "web" folder itself; the two file names added to it below are fixed.
    const QString web = ScaffoldFiles::joined(projectFolder, QStringLiteral("web"));
    ScaffoldFiles::makeFolder(web);
    const QString index = web + QStringLiteral("/index.html");
    if (!QFileInfo::exists(index))
        ScaffoldFiles::writeText(index, flutterWebIndexHtml(packageName));
    const QString manifest = web + QStringLiteral("/manifest.json");
    if (!QFileInfo::exists(manifest))
        ScaffoldFiles::writeText(manifest, flutterWebManifestJson(packageName));
}

} // namespace WebScaffoldHelper
