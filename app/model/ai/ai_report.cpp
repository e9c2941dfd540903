#include "model/ai/ai_report.h"

#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <QSet>

namespace {

// The body grammar's white space: the Unicode White_Space characters and the
// byte order mark (the script set plus U+0085).
bool isBodySpace(char16_t c)
{
    return jsIsWhiteSpace(c) || c == 0x0085;
}

QString bodyTrim(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBodySpace(text[start].unicode()))
        ++start;
    while (end > start && isBodySpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start).toString();
}

qsizetype indentation(QStringView line)
{
    qsizetype count = 0;
    while (count < line.size() && isBodySpace(line[count].unicode()))
        ++count;
    return count;
}

// "- item": the rest, trimmed; none when the content is no dash item.
std::optional<QString> dashItem(const QString& content)
{
    if (content.size() < 2 || content[0] != u'-' || !isBodySpace(content[1].unicode()))
        return std::nullopt;
    return bodyTrim(QStringView(content).sliced(2));
}

} // namespace

AiReportScoreRow AiReportScoreRow::parse(const QString& item)
{
    static const JsRegex spacedDash(u"\\s+[—–-]\\s+");
    AiReportScoreRow row;
    QString rest = item;
    if (const JsRegexMatch m = spacedDash.match(item); m.hasMatch()) {
        row.note = bodyTrim(QStringView(item).sliced(m.end()));
        rest = bodyTrim(QStringView(item).first(m.start()));
    } else {
        rest = bodyTrim(item);
    }
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 1) {
        row.label = bodyTrim(QStringView(rest).first(colon));
        row.score = bodyTrim(QStringView(rest).sliced(colon + 1));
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
    if (bodyTrim(body).isEmpty())
        return std::nullopt;
    AiReport report;
    QString key;
    std::optional<AiReportSection> open;
    const auto flushNamedSection = [&] {
        if (open && (!open->title.isEmpty() || !open->lines.isEmpty()))
            report.sections.append(*open);
        open.reset();
    };
    const auto appendToSection = [&](const QString& line) {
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
        const QString content = bodyTrim(line);
        if (content.isEmpty())
            continue;
        const qsizetype colon = content.indexOf(u':');
        if (indentation(line) <= 1 && colon >= 1) {
            const QString heading = bodyTrim(QStringView(content).first(colon)).toLower();
            if (headingKeys.contains(heading)) {
                flushNamedSection();
                const QString value = bodyTrim(QStringView(content).sliced(colon + 1));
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
        if (key.isEmpty())
            continue;
        if (const auto item = dashItem(content)) {
            if (item->isEmpty())
                continue;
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
            continue;
        }
        if (key == u"section")
            appendToSection(content);
        else if (key == u"summary" && !content.contains(u':'))
            appendToSummary(content);
    }
    flushNamedSection();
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
