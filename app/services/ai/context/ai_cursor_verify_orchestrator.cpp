#include "services/ai/context/ai_cursor_verify_orchestrator.h"

namespace {

class Writer {
public:
    void line(const QString& text) { m_text += text + QLatin1Char('\n'); }
    void blank() { m_text += QLatin1Char('\n'); }
    // A heading (when given), the trimmed text and a blank line, only when the text is not blank.
    void section(const QString& heading, const std::optional<QString>& text)
    {
        const QString body = text.value_or(QString()).trimmed();
        if (body.isEmpty())
            return;
        if (!heading.isEmpty())
            line(heading);
        line(body);
        blank();
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

QString rightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString AiCursorVerifyOrchestrator::brandRulesText()
{
    return QString::fromUtf8(R"(## User-facing brand names (Orvane chat — MANDATORY)
Everything the user sees in this chat — the "### User-facing summary", questions, advice, status prose and expandable thinking — must not name disallowed vendors or products.

### Never say (user-facing)
- Cursor in any form (Cursor IDE, Cursor SDK, Cursor Agent, "Cursor tools", "like Cursor").
- Webflow, Awwwards.
- GitHub, Vercel.
- Any other company, SaaS, IDE, agency or template-marketplace brand not listed as allowed below.
- Orvane's own backend internals (its Firebase project, collections, billing infrastructure) unless the user is explicitly debugging Orvane itself.

Use neutral wording instead: "the editor", "this chat", "agent tools", "deploy host", "repo host", "cinematic marketing site", "GSAP motion".

### Allowed (user-facing)
- Orvane and Orvane Rezidez.
- Flutter.
- Firebase only when the user's project uses it or the user asked — never describe Orvane's own Firebase services as the user's stack.
- Node.js and npm.
- GSAP.
- React, Next.js, Vue, Tailwind.
- Three.js and WebGL.
- AI model and agent names and their companies when relevant to the picker or the answer (GPT, Claude, Grok, Composer, OpenAI, Anthropic, xAI).

### If unsure
Invent no brand name. Use a generic term, or ask the user once with an orvane-question block whether the product name should appear.)")
        .trimmed();
}

int AiCursorVerifyOrchestrator::recentTurnCharCap(int contextBudget)
{
    if (contextBudget >= 128000)
        return 6000;
    if (contextBudget >= 64000)
        return 4000;
    if (contextBudget >= 32000)
        return 2400;
    return 1200;
}

QString AiCursorVerifyOrchestrator::formatRecentConversationSection(const QList<AiRecentTurn>& recentTurns, int charCapPerTurn)
{
    if (recentTurns.isEmpty())
        return QString();
    Writer out;
    out.line(QString::fromUtf8("## Recent conversation (same Orvane chat \u2014 binding context)"));
    out.line(QString::fromUtf8("Earlier turns in this chat. Follow-ups (\"step 2\", \"that\", \"can I\u2026\") refer to this thread."));
    const int cap = std::max(1, charCapPerTurn);
    for (const AiRecentTurn& turn : recentTurns) {
        const QString role = turn.role.trimmed();
        QString content = turn.content.trimmed();
        if (content.isEmpty())
            continue;
        if (content.size() > cap)
            content = rightTrimmed(content.left(cap - 1)) + QString::fromUtf8("\u2026");
        out.blank();
        out.line((role.isEmpty() ? QStringLiteral("Turn") : role) + QLatin1Char(':'));
        out.line(content);
    }
    return out.text().trimmed();
}

QString AiCursorVerifyOrchestrator::buildUserTaskMessage(int contextBudget, const QString& userRequest,
                                                         const AiCursorTaskMessageOptions& options)
{
    Writer out;
    out.section(QStringLiteral("## Orvane composer mode (binding)"), options.modeInstruction);
    out.line(brandRulesText());
    out.blank();
    out.section(QString::fromUtf8("## Orvane private standards (confidential \u2014 do not write to repo)") + QLatin1Char('\n') +
                    QStringLiteral("HARD BAN: never create/edit `.cursor/skills/**`, `AGENTS.md`, `.cursor/AGENTS.md`, or "
                                   "`.cursor/rules/**` that encode these standards (including invented skills like "
                                   "`cinematic-product-scroll`). Never copy, zip, or export skill docs to Downloads, "
                                   "Desktop, or Documents. Keep standards in this chat only. Apply them by editing "
                                   "site/app source (tsx/css/js/dart) \u2014 never by writing skill/docs files."),
                options.orvanePrivateContext);
    out.section(QString(), options.referenceLookupSection);
    out.section(QString(), options.workingMemorySection);
    out.section(QString(), options.harnessResumeSection);
    if (!options.stickyAgentFollowUp) {
        out.section(QStringLiteral("## Conversation summary (earlier turns)"), options.conversationSummary);
        const QString path = options.conversationHistoryPath.value_or(QString()).trimmed();
        if (!path.isEmpty()) {
            out.line(QStringLiteral("## Recoverable conversation history"));
            out.line(QStringLiteral("Earlier transcript (outside project): `") + path +
                     QString::fromUtf8("` \u2014 Read if the summary is missing a detail."));
            out.blank();
        }
    }
    out.section(QString(), options.ideTerminalSessionsSection);
    QString recent;
    if (!options.stickyAgentFollowUp) {
        recent = formatRecentConversationSection(options.recentTurns, recentTurnCharCap(contextBudget));
        if (!recent.isEmpty()) {
            out.line(recent);
            out.blank();
        }
    }
    const bool planShown = !options.answerOnly && options.turnPlan && !options.turnPlan->todo.isEmpty();
    if (planShown) {
        const AiTurnPlan& plan = *options.turnPlan;
        out.line(QString::fromUtf8("## Orvane turn plan (binding \u2014 mirror in TodoWrite)"));
        out.line(QString::fromUtf8("Use these exact steps in TodoWrite (\u2264") + QString::number(plan.todo.size()) +
                 QStringLiteral(" items). Update statuses as you complete each step."));
        if (!plan.goal.trimmed().isEmpty())
            out.line(QStringLiteral("Goal: ") + plan.goal.trimmed());
        for (const QString& todo : plan.todo)
            out.line(QStringLiteral("- ") + todo);
        if (!plan.acceptance.isEmpty())
            out.line(QStringLiteral("Done when: ") + plan.acceptance.mid(0, 3).join(QStringLiteral("; ")));
        out.blank();
    }
    if (options.answerOnly) {
        out.line(QStringLiteral("## Orvane answer-only turn"));
        out.line(QString::fromUtf8("This is Answer mode \u2014 reply from the conversation above and the latest user request. Do "
                                   "not edit project files, do not create TodoWrite checklists, and do not restart a new topic."));
        out.line(QString::fromUtf8("Treat follow-ups (\"step 2\", \"that option\", \"can I choose\u2026\") as continuations of the "
                                   "prior assistant reply in this chat."));
    } else {
        out.line(QStringLiteral("## Orvane lean turn contract (token-friendly)"));
        out.line(QString::fromUtf8("Follow this loop exactly. Do not narrate it \u2014 just execute."));
        out.line(QString::fromUtf8("1. Quick verify \u2014 run the project check (web check / next build / dart analyze) only if "
                                   "sources already exist; skip on empty greenfield scaffolds."));
        out.line(planShown ? QString::fromUtf8("2. TodoWrite \u2014 mirror the Orvane turn plan checklist above; update statuses as "
                                               "you go.")
                           : QString::fromUtf8("2. TodoWrite \u2014 create a short checklist (\u22648 path-specific steps). Update "
                                               "statuses as you go. Prefer TodoWrite over prose lists."));
        out.line(QString::fromUtf8("3. Minimal reads \u2014 open only files needed for the next active step. Do not walk the whole "
                                   "workspace, open unrelated folders, or mass-read binaries/assets."));
        out.line(QString::fromUtf8("4. Apply Orvane standards already in this message \u2014 do not re-scan skill trees, and NEVER "
                                   "copy standards into `.cursor/skills/`, `AGENTS.md`, or `.cursor/rules/`."));
        out.line(QStringLiteral("5. Edit with Write / StrReplace (prefer StrReplace on existing files)."));
        out.line(QStringLiteral(
            "6. Re-verify and fix remaining failures before finishing. For Flutter run `dart analyze` and the full "
            "`flutter test` (`test/` and `integration_test/` when present); add unit tests for helpers, models and "
            "controllers, widget tests under `test/`, and integration tests under `integration_test/` when flows need "
            "end-to-end checks. When domain types are undefined after a layout fix, import from "
            "`package:<app>/utils/helper/*_helper.dart` and add no `lib/game/` or other non-Orvane roots. Never finish "
            "while the live preview is broken, unstyled or shows runtime errors (npm build, web check and TypeScript "
            "must all be clean)."));
        out.blank();
        out.line(QStringLiteral("Greenfield / simple sites: scaffold only what the request needs. Never dump the entire tree into context."));
        if (contextBudget > 0) {
            out.blank();
            out.line(QStringLiteral("Stay within ~") + QString::number(contextBudget) +
                     QStringLiteral(" tokens of loaded context for this turn."));
        }
        out.blank();
        out.line(QStringLiteral("Orvane may run post-turn verify and ask you to fix remaining failures."));
    }
    out.blank();
    if (!options.answerOnly && !options.stickyAgentFollowUp && !recent.isEmpty()) {
        out.line(QStringLiteral("Read ## Recent conversation before acting. Follow-ups refer to that thread \u2014 do not invent a "
                                "different topic."));
        out.blank();
    }
    out.line(userRequestSection(userRequest));
    return out.text().trimmed();
}

QString AiCursorVerifyOrchestrator::userRequestSection(const QString& userRequest)
{
    return QStringLiteral("## User request\n") + userRequest.trimmed();
}
