/*
 * Parses a report written as "heading: value" lines with items beneath them, and supplies its
 * display title. The parser keeps two pieces of state: the last known heading, which decides where
 * the following lines go, and the named section still being filled. Each known heading closes that
 * section, and so does the end of the text. Score items are split further by
 * AiReportScoreRow::parse.
 */
#include "model/ai/ai_report.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

namespace {

// "- item": the rest, trimmed; none when the content is no dash item.
std::optional<QString> dashItem(const QString& content)
{
    if (content.size() < 2 || content[0] != u'-' || !isUnicodeWhiteSpace(content[1].unicode()))
        return std::nullopt;
    return unicodeTrim(QStringView(content).sliced(2));
}

} // namespace

AiReportScoreRow AiReportScoreRow::parse(const QString& item)
{
    // The dash needs blanks on both sides, so "well-made" stays whole. "Layout: 8/10 — clear grid"
    // gives the label "Layout", the score "8/10" and the note "clear grid".
    static const JsRegex spacedDash(u"\\s+[—–-]\\s+");
    AiReportScoreRow row;
    QString rest = item;
    if (const JsRegexMatch m = spacedDash.match(item); m.hasMatch()) {
        row.note = unicodeTrim(QStringView(item).sliced(m.end()));
        rest = unicodeTrim(QStringView(item).first(m.start()));
    } else {
        rest = unicodeTrim(item);
    }
    // The note is already cut off, so a colon inside it cannot be taken for the one before the
    // score. Without a colon the whole rest is the label.
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 1) {
        row.label = unicodeTrim(QStringView(rest).first(colon));
        row.score = unicodeTrim(QStringView(rest).sliced(colon + 1));
    } else {
        row.label = rest;
    }
    return row;
}

std::optional<AiReport> AiReport::parse(const QString& body)
{
    static const QSet<QString> headingKeys = {
        QStringLiteral("title"),    QStringLiteral("verdict"),   QStringLiteral("score"),
        QStringLiteral("summary"),  QStringLiteral("scores"),    QStringLiteral("findings"),
        QStringLiteral("strengths"), QStringLiteral("gaps"),     QStringLiteral("recommendations"),
        QStringLiteral("section"),
    };
    if (unicodeTrim(body).isEmpty())
        return std::nullopt;
    AiReport report;
    QString key;
    std::optional<AiReportSection> open;
    const auto flushNamedSection = [&] {
        // A section with neither title nor lines is dropped; a title alone is enough to keep it.
        if (open && (!open->title.isEmpty() || !open->lines.isEmpty()))
            report.sections.append(*open);
        open.reset();
    };
    const auto appendToSection = [&](const QString& line) {
        // After a "section:" line without a value no section is open yet, so the first line under
        // it starts an untitled one.
        if (!open)
            open = AiReportSection{};
        open->lines.append(line);
    };
    const auto appendToSummary = [&](const QString& line) {
        if (!report.summary.isEmpty())
            report.summary += u'\n';
        report.summary += line;
    };
    for (const QString& line : body.split(u'\n')) {
        const QString content = unicodeTrim(line);
        if (content.isEmpty())
            continue;
        const qsizetype colon = content.indexOf(u':');
        // Only known words near the left margin count as headings; an indented "Score: 5" stays
        // content of the current heading.
        if (unicodeIndentation(line) <= 1 && colon >= 1) {
            const QString heading = unicodeTrim(QStringView(content).first(colon)).toLower();
            if (headingKeys.contains(heading)) {
                flushNamedSection();
                const QString value = unicodeTrim(QStringView(content).sliced(colon + 1));
                // A heading without a value leaves the field as it was, but still directs the
                // lines below it. A second "summary: text" replaces what was gathered so far.
                if (!value.isEmpty()) {
                    if (heading == u"title")
                        report.title = value;
                    else if (heading == u"verdict")
                        report.verdict = value;
                    else if (heading == u"score")
                        report.score = value;
                    else if (heading == u"summary")
                        report.summary = value;
                    else if (heading == u"section")
                        open = AiReportSection{value, {}};
                }
                key = heading;
                continue;
            }
        }
        // Text before the first known heading belongs nowhere and is skipped.
        if (key.isEmpty())
            continue;
        if (const auto item = dashItem(content)) {
            if (item->isEmpty())
                continue;
            // Findings, strengths and gaps share one list in the order of the text, so their
            // heading is not kept.
            if (key == u"scores")
                report.scoreRows.append(AiReportScoreRow::parse(*item));
            else if (key == u"findings" || key == u"strengths" || key == u"gaps")
                report.findings.append(*item);
            else if (key == u"recommendations")
                report.recommendations.append(*item);
            else if (key == u"section")
                appendToSection(*item);
            else if (key == u"summary")
                appendToSummary(*item);
            // Dash items end here in every case; under title, verdict or score they are dropped.
            continue;
        }
        // Lines without a dash count only in sections and the summary, and a summary line
        // containing a colon is left out.
        if (key == u"section")
            appendToSection(content);
        else if (key == u"summary" && !content.contains(u':'))
            appendToSummary(content);
    }
    // The last section has no heading after it to close it and would be lost without this call.
    flushNamedSection();
    // Any body that is not blank gives a report, even one where no heading was recognised; isEmpty
    // tells that case apart.
    return report;
}

bool AiReport::isEmpty() const
{
    return title.isEmpty() && verdict.isEmpty() && score.isEmpty() && summary.isEmpty() && scoreRows.isEmpty()
           && findings.isEmpty() && recommendations.isEmpty() && sections.isEmpty();
}

QString AiReport::displayTitle() const
{
    const QString trimmed = jsTrim(title);
    return trimmed.isEmpty() ? QStringLiteral("Report") : trimmed;
}
