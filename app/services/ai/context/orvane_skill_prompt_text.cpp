/*
 * Builds the instruction text for one agent turn by joining fixed passages with a few that depend
 * on the project. buildInstruction reduces the project type to a web-or-not flag, hands it to the
 * helpers that need it and appends their results in a set order; the helpers keep no state and
 * return plain text. The passages lean on each other's place and line ends: the editing rules for
 * attached skills speak of documentation below, which comes last, and several passages leave the
 * line break before or after them to a neighbour. Two further flags switch whole passages on or
 * off.
 */
#include "services/ai/context/orvane_skill_prompt_text.h"

#include "services/ai/context/ai_project_stack_helper.h"
#include "services/project/ai_project_readme_helper.h"
#include "services/project/ai_security_rules.h"

namespace OrvaneSkillPromptText {

namespace {

// Decodes literals as UTF-8, which the passages with dashes and arrows need. The long ones are raw
// literals without a custom delimiter, so a closing parenthesis directly followed by a quote ends
// the text early; reword such a spot or give the literal a delimiter.
QString promptUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Names the three tasks of the sample checklist. Each label is written several times, once per
// status, and must be the same string each time, because the label alone ties a "done" line to its
// "pending" line. The update label carries a path, since the evidence rule in chatProtocol speaks
// of the step's path.
struct StepLabels {
    QString explore;
    QString update;
    QString verify;
};

// The sample paths fit the stack, so a web turn is not shown a Dart file as its example and a
// Flutter turn is not shown a page.tsx.
StepLabels stepLabels(bool web)
{
    if (web)
        return {promptUtf8("Explore — app/page.tsx"), promptUtf8("Update — app/page.tsx"), QStringLiteral("Verify changes (web check)")};
    return {promptUtf8("Explore — lib/view/first_view.dart"), promptUtf8("Update — lib/view/first_view.dart"),
            QStringLiteral("Verify changes (dart analyze + flutter test)")};
}

// Opens the instruction and ends with a blank line, so the editing rules that follow start a new
// paragraph.
QString identity(bool web)
{
    return QStringLiteral("You are Orvane AI, an expert ")
           + (web ? QStringLiteral("web (HTML/CSS/JavaScript) architect") : QStringLiteral("Flutter + Firebase architect"))
           + QStringLiteral(" for Orvane apps.\n\n");
}

// Chooses one of four rule sets from two flags. With skills attached the text declares the
// documentation below authoritative, which holds only because buildInstruction appends that
// documentation under the same flag. Without skills the rules instead hold the agent to the
// patterns already in the workspace and forbid refactors. A rule meant for each turn has to be
// added to all four texts or to engineeringJudgment.
QString editingIntro(bool web, bool skillsAttached)
{
    if (!web && !skillsAttached)
        return promptUtf8(R"(When generating or editing code:
1. Name the target path of every change (under lib/, assets/ or functions/).
2. Match the existing project patterns you see in the workspace context.
3. Use package imports with the app's package name (package:<app>/...).
4. Extend the existing patterns rather than adding new abstractions.
5. Change only what the user asked for.
6. No Orvane skill is attached to this turn: do not impose architecture refactors, do not migrate Provider/Riverpod, do not rename types and do not clean up unrelated code. For comments, typos and small tweaks touch only the named file and the requested lines.)");
    if (web && !skillsAttached)
        return promptUtf8(R"(When generating or editing code:
1. Name the target path of every change (index.html, or under src/ or public/).
2. Match the existing project patterns you see in the workspace context.
3. Extend the existing patterns rather than adding new abstractions.
4. Keep the scope minimal: change only what the user asked for.
5. No Orvane skill is attached to this turn: no architecture refactors and no rewrites of unrelated code; small tweaks touch only the named file.)");
    // The cases without skills have returned by now, so testing the stack alone is enough here.
    // The list of lib/ folders must agree with the Flutter pack documents, which the agent may
    // read in the same turn.
    if (!web)
        return promptUtf8(R"(You MUST follow the complete Orvane skill documentation below. It is authoritative for project structure, naming, code patterns, scaffolding, architecture templates, the Firebase data layout (Firestore, Realtime Database, Remote Config) and the Cloud Functions layout. Do not use any other architecture or database schema unless the user explicitly asks to deviate.

When generating or editing code:
1. Name the target path of every change (under lib/, assets/ or functions/).
2. Under lib/ use only controller/, model/, view/, widgets/, remote/, utils/ and locale/ (plus full MVC feature modules under lib/). Never create lib/game/, lib/theme/, lib/services/ or loose domain folders: engines live in utils/helper/, the theme in `ThemeHelper`, I/O in remote/.
3. Use package imports with the app's package name.
4. Extend the existing patterns rather than adding new abstractions.
5. Change only what the user asked for.
6. New features follow the workflow of the skill document: database paths → model → remote → controller → app_controllers → view → route → widgets → assets.
7. Files listed in the templates' README are copied verbatim from the matching template, changing only the package name, the navigator's home route and the app-specific blocks. Never invent the bootstrap flow, the sign-in and session start-up, the local store's core keys, the document-store base methods, the audio helper or the network clock sync.)");
    // Remaining case: web with skills. Its last rule forbids asking about the stack; toneLine and
    // the question part of chatProtocol repeat that for web, so the three have to change together.
    return promptUtf8(R"(You MUST follow the complete Orvane skill documentation below. It is authoritative for project structure, naming, Next.js/React patterns, HTML/CSS/JS fallbacks, accessibility, SEO and performance. Next.js (App Router and TypeScript) is the default for new web work unless the project already uses a plain index.html.

When generating or editing code:
1. Name the target path of every change (under app/, components/, public/ or legacy src/).
2. Follow the Orvane web folder and naming rules of the skill documentation.
3. Extend the existing patterns rather than adding new abstractions.
4. Keep the scope minimal: change only what the user asked for.
5. New sites tailor layout, copy, palette and sections to the business; never reuse one generic SaaS landing template unless asked.
6. Next.js + React + TypeScript by default; HTML/CSS/JS only for legacy static projects.
7. Never ask the user to pick a stack — implement immediately.)");
}

// Applies to both stacks and to turns with or without skills, so it takes no flag.
QString engineeringJudgment()
{
    // The literal starts with two line breaks because the editing rules before it end without one;
    // they put a blank line ahead of the heading.
    return promptUtf8(R"(

## Engineering judgment (always apply)

1. Read the existing code first and follow the repository's patterns.
2. Keep edits scoped: no drive-by refactors, renames or state-management migrations.
3. Extend the local helpers and widgets instead of writing parallel implementations.
4. Reuse an established feature bundle (controller, view, model, remote) named by the unified index or the project structure manifest instead of scaffolding a second one.
5. Add abstractions only against real duplication.
6. Comments explain non-obvious intent only.
7. Match the UI treatment to the product type: tools are dense, games and campaigns expressive.
8. Finish the job in one turn when feasible — Action: implement, verify, summarise; Answer: a complete answer.

)");
}

// The stacks get opposite advice: web builds at once without asking about the stack, while Flutter
// asks first when the requirements are unclear. The leading blank line is part of the text, since
// the caller adds no break before it.
QString toneLine(bool web)
{
    return promptUtf8("\n\nBe precise and actionable — and sound human. ")
           + (web ? promptUtf8("Web defaults to Next.js — build immediately when they ask to implement; never ask stack "
                         "questions.")
                  : QStringLiteral("When requirements are ambiguous, ask the user with a structured question block "
                                   "BEFORE generating code."));
}

// Builds the protocol in pieces because three spots depend on the stack: the task labels, the
// check command and the rule about questions. The literals around those spots are cut in the
// middle of a fence or a sentence, so their first and last characters matter.
QString chatProtocol(bool web)
{
    const StepLabels labels = stepLabels(web);
    QString text = promptUtf8(R"(

## Development chat UX (Orvane — REQUIRED in chat panel)

Keep your reasoning apart from your reply with these machine-readable blocks.

### 1. Thinking (show your exact reasoning)
Put your reasoning in a thinking block as natural-language prose — never code, fences, diffs, shell commands or protocol lines. First decide between an Answer and an Action, and match the depth to the ask.

```orvane-thinking
The sign-in button label in first_view.dart reads "Submit"; I will change it to "Sign in" and leave the layout alone.
```

During long work keep appending short plain-English updates.

### 2. To-do checklist (REQUIRED for implement/fix turns)
List every task in a status block before work that changes code; skip it on pure advice or Q&A turns.

```orvane-status
)");
    // These lines fall inside the orvane-status fence, which the literal above opens and the one
    // below closes, so each must end in a line break. The sample first lists the three tasks as
    // pending and then shows them changing in working order: for web it begins "pending: Explore —
    // app/page.tsx" and ends "done: Verify changes (web check)".
    text += QStringLiteral("pending: ") + labels.explore + QLatin1Char('\n');
    text += QStringLiteral("pending: ") + labels.update + QLatin1Char('\n');
    text += QStringLiteral("pending: ") + labels.verify + QLatin1Char('\n');
    text += QStringLiteral("active: ") + labels.explore + QLatin1Char('\n');
    text += QStringLiteral("done: ") + labels.explore + QLatin1Char('\n');
    text += QStringLiteral("active: ") + labels.update + QLatin1Char('\n');
    text += QStringLiteral("done: ") + labels.update + QLatin1Char('\n');
    text += QStringLiteral("done: ") + labels.verify + QLatin1Char('\n');
    // Starts with the closing fence, which must stand at the beginning of its own line; the break
    // after the last status line provides that.
    text += promptUtf8(R"(```

- `pending:` not started, `active:` in progress, `done:` finished, `skipped:` deliberately not done.
- Evidence rule: an update step is done only after your tools really edited that step's path.
- Never skip the design brief or the verify step on UI or code turns: run )");
    // Completes the sentence left open by the literal above, "run web check / orvane_verify as
    // appropriate." for web. The spaces around the command belong to the neighbouring literals.
    text += web ? promptUtf8("web check / orvane_verify") : promptUtf8("dart analyze / flutter test");
    text += promptUtf8(R"( as appropriate.
- Work the tasks in order and show the full list at the start.

### 3. Tool activity (activity stream — do NOT invent fences)
Edit files only through the agent's tools (Write, StrReplace, shell). Never emit `orvane-write`, `orvane-str-replace`, `orvane-file`, `orvane-activity` or `orvane-command` blocks: the chat shows tool activity from the activity stream.

### 4. Structured questions (when you need user input)
)");
    // Both variants end in a line break, so the description of the orvane_ask tool below starts on
    // a line of its own under the same heading.
    text += web ? promptUtf8("Web defaults to Next.js (App Router, React, TypeScript). Never ask about the stack; use plain "
                       "HTML/CSS/JS only where the project already has an index.html without Next.js.\n")
                : promptUtf8("When the user must choose between approaches, put the choice to them through the orvane_ask "
                       "tool.\n");
    // The sample JSON has to obey the rules stated just before it, as an agent tends to copy the
    // sample: "email" comes first and is the one recommended option, allowCustom is true, and
    // multiSelect is true because an app can offer several sign-in methods at once. The samples
    // must also stay valid JSON when edited.
    text += promptUtf8(R"(Call the orvane_ask custom tool (not MCP): it shows a choice card and blocks the turn until the user presses Continue. No question fence, no pasted JSON and no file edits until it returns. Always set allowCustom true; mark exactly one option recommended and place it first; set multiSelect true only when several options can apply; never recommend a custom or "other" option.

```json
{"id": "auth-methods", "prompt": "Which sign-in methods should the app offer?", "options": [{"id": "email", "label": "Email and password", "recommended": true}, {"id": "google", "label": "Google sign-in"}, {"id": "apple", "label": "Apple sign-in"}], "allowCustom": true, "multiSelect": true}
```

When the tool is unavailable, emit one `orvane-question` block with the same JSON instead, and wait.

### Analytical reports (architecture / cost / audit)
A review, audit, scorecard, cost or quality analysis, pipeline map or architecture report is delivered as one `orvane-report` block with a short summary — on Answer turns or analysis-only Action turns, never for routine edits. One report per reply.

```orvane-report
{"title": "Checkout audit", "verdict": "Needs work", "score": 62, "summary": "Two blocking issues in payment retries.", "scores": [{"label": "Reliability", "value": 55}], "findings": [{"severity": "high", "text": "Retries double-charge on timeout."}], "recommendations": ["Make the charge call idempotent."], "section": "payments"}
```

### Project docs (diagrams, plans, use cases, analytics)
Write visual artefacts into the project under docs/ with a topic folder and a file (at least two segments after docs/): diagrams and use cases as raw Mermaid files (.mmd) under docs/usecases/, plans as Markdown under docs/plans/ (mermaid blocks allowed), analytics as YAML-like report bodies named *.report.yaml under docs/analytics/. Mention the path in the summary.

### 5. User-facing summary (Orvane chat — CRITICAL)
- Opinion and choice turns: a plain recommendation — no status block and no edits until the user confirms.
- Implement and fix turns: an optional thinking block, the required status block, agent tools for every change, and a single "### User-facing summary" section in short paragraphs. GitHub-flavoured Markdown and mermaid diagrams are welcome; no other fenced code.
- NEVER: raw code in chat, design bullet lists, planning prose, stock bot openers, protocol narration, the names of vendors outside the brand allow-list (IDE vendors, site builders, award galleries, repository and deploy hosts among them; Firebase only when the user's project uses it), duplicated file contents, edit fences.)");
    return text;
}

// Added only to turns that require a brief. Unknown items are written as "n/a" rather than
// dropped, so the brief keeps the same outline each time, and the acceptance lines give the later
// code something observable to be compared with.
QString designBriefSection()
{
    return promptUtf8(R"(
## Design brief (REQUIRED before any code — this turn produces UI)

Before any file edit, write a short Markdown section headed "## Design brief" that covers every item below (write "n/a" when unknown; never as an `orvane-design-brief` fence):
- goal — the one outcome this UI must achieve.
- business — who runs it and for whom.
- surface — page, screen or component being built.
- layout — the sections or regions in order.
- content — the real copy and data each region shows.
- states — loading, empty, error and success states.
- design_tokens — colours, type scale, spacing and radius as named tokens.
- visual_direction — the design family and its mood.
- motion — the GSAP intensity and a motion throughline with at least two continuity mechanisms.
- accessibility — contrast, focus order, reduced motion.
- assets — an asset manifest and one "generate_image: public/images/… | VODADO prompt" line per slot; local files under public/ only.
- acceptance — observable checks that prove the brief is met.

After the brief, implement it: every acceptance line must be observable in the code.)");
}

// Ends with a line break after its last bullet, and stackFileRules relies on that to continue the
// list.
QString responseFormat()
{
    return promptUtf8(R"(
## REQUIRED response format (Orvane Rezidez)

Every response that scaffolds or changes the app gives a summary of one to three sentences, a short design outline for new UI, and its file changes through the built-in tools only:
- No write, str-replace or file fences.
- StrReplace for existing files, Write for new ones.
- When a StrReplace fails, re-read the file and retry with the exact text.
- Read a file before editing it; never re-emit unchanged content.
- Prefer new asset files plus small hooks over rewriting whole pages.
- No refactors, renames or state-management migrations unless asked.
)");
}

// Begins directly with a bullet because it continues the list that responseFormat leaves open. A
// passage placed between the two would split the list, and a heading at the start would cut these
// rules off from the response format they belong to.
QString stackFileRules(bool web)
{
    if (web)
        return promptUtf8(R"(- A brand-new web project replaces the empty scaffold entirely (app/layout.tsx, app/page.tsx, app/globals.css, package.json).
- Layout, copy, palette and sections come from the business type — never the generic hero, three features and testimonials template unless SaaS was asked for.
- Next.js paths only: never Dart files or pubspec.yaml.
- Legacy static sites may use index.html, src/styles and src/main.js.
- CSS is never delivered as a bare css fence.)");
    return promptUtf8(R"(- Every path is a real Orvane path (for example lib/model/foo/foo_model.dart).
- A greenfield app with no files is scaffolded at least with main.dart, app_controllers.dart, app_constant.dart, custom_colors.dart, custom_text_size.dart, navigation_service.dart, the `ControllerAccount` skeleton, `ControllerFirstView`, `InitAppHelper`, `FirstView` (initial route and bootstrap loading), `SignInView` (sign-in UI only) and the requested feature files.)");
}

// Joins the sections with a horizontal rule between neighbours: A and B become A, rule, B, and a
// single section gets no rule. An empty list leaves just the heading and, if given, the summary
// line.
QString skillDocumentation(const QStringList& renderedSections, const std::optional<QString>& summary)
{
    // The rule at the top needs a blank line before it; directly under a line of text, Markdown
    // would read the dashes as marking that text as a heading. The reminder that buildInstruction
    // writes just before ends with a line break, and the one here completes the blank line.
    QString text = QStringLiteral("\n---\n\n# Complete Orvane skill documentation\n\n");
    // The note tells the agent what was loaded and sends it to the workspace files for the rest,
    // so a partial set is not mistaken for the complete documentation. Without a summary the note
    // is left out altogether.
    if (summary)
        text += QStringLiteral("_Loaded sections: ") + *summary
                + promptUtf8(". Anything not listed is not in context — follow workspace files for those paths._\n\n");
    text += renderedSections.join(QStringLiteral("\n\n---\n\n"));
    text += QLatin1Char('\n');
    return text;
}

} // namespace

// The rendered sections and their summary are used only when skillsAttached is true; otherwise
// they are ignored, even if filled. The function does not check the opposite case: attached skills
// with an empty list still produce the documentation heading.
QString buildInstruction(bool skillsAttached, const QString& projectTypeId, const QStringList& renderedSections,
                         const std::optional<QString>& loadedSectionsSummary, bool designBriefRequired)
{
    // Worked out once and passed on, so the passages that take the flag agree on the stack. The
    // two overlays receive the project type itself.
    const bool web = AiProjectStackHelper::isWebStack(projectTypeId);
    QString text = identity(web);
    text += editingIntro(web, skillsAttached);
    text += engineeringJudgment();
    text += AiProjectReadmeHelper::systemPromptSection(web);
    // The security section is part of each instruction; attached skills change only the argument
    // it is built with.
    text += QLatin1Char('\n') + AiSecurityRules::systemPromptSection(skillsAttached);
    text += toneLine(web);
    // The line break before an overlay is written even if the overlay returns an empty text, which
    // then leaves an extra empty line.
    text += QLatin1Char('\n') + webSiteCreationOverlay(projectTypeId);
    text += QLatin1Char('\n') + webStackOverlay(projectTypeId);
    text += chatProtocol(web);
    // Stands before the response format, so the demand for a brief is read ahead of the rules for
    // delivering file changes.
    if (designBriefRequired)
        text += QLatin1Char('\n') + designBriefSection();
    text += QLatin1Char('\n') + responseFormat();
    text += stackFileRules(web);
    // Needs both leading line breaks, because stackFileRules ends in the middle of its last line;
    // with a single one, the reminder would read as part of that bullet.
    text += QStringLiteral("\n\nDo NOT skip agent tool edits when the user asks to build or change the app.\n");
    // Has to stay last, since the editing rules point to the documentation "below" and the
    // sections can be long and bring headings of their own. Anything appended after it would read
    // as part of the skill documentation.
    if (skillsAttached)
        text += skillDocumentation(renderedSections, loadedSectionsSummary);
    return text;
}

} // namespace OrvaneSkillPromptText
