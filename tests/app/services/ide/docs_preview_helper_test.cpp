/*
 * Checks how a path and its text become a docs preview. The path decides whether a file qualifies
 * and which kind it is; the text is then split into prose, an optional report and a list of
 * diagram sources. Those results feed the header label, which depends on the kind, the number of
 * diagrams and whether a report with content was found. The helper is called through static
 * functions on plain strings, so the tests need no set-up, and longer samples are read from
 * fixture files.
 */
#include "services/ide/docs_preview_helper.h"

#include <QFile>

#include <gtest/gtest.h>

using Helper = DocsPreviewHelper;

namespace {

// ASSERT can't be used in a function that returns a value, so a missing fixture is reported here
// and the test goes on with empty text.
QString fixture(const char* name)
{
    QFile file(QStringLiteral(ORVANE_TEST_FIXTURES "/docs_preview/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(DocsPreview, WhichPathsQualifyAndTheirKind)
{
    struct Row {
        const char* path;
        bool qualifies;
        DocsPreviewKind kind;
    };
    // A path qualifies when docs is its first folder, another folder follows and the ending is a
    // known one. Case and backslashes make no difference. The kind comes from the ending alone and
    // is answered for refused paths too, with markdown as the fallback.
    const QList<Row> rows{
        {"docs/readme.md", false, DocsPreviewKind::markdown}, // directly in docs/
        {"docs/plans/auth.md", true, DocsPreviewKind::markdown},
        {"Docs\\Plans\\Auth.MD", true, DocsPreviewKind::markdown},
        {"docs/plans/notes.txt", false, DocsPreviewKind::markdown},
        {"docs/usecases/flow.mermaid", true, DocsPreviewKind::mermaid},
        {"docs/analytics/q1.analytics.yml", true, DocsPreviewKind::report},
        {"docs/analytics/q1.report", true, DocsPreviewKind::report},
        {"docs/plans/", false, DocsPreviewKind::markdown},
        {"lib/docs/plans/auth.md", false, DocsPreviewKind::markdown},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Helper::isDocsPreviewPath(QString::fromUtf8(row.path)), row.qualifies) << row.path;
        EXPECT_EQ(Helper::kindForPath(QString::fromUtf8(row.path)), row.kind) << row.path;
    }
}

TEST(DocsPreview, APlanSplitsIntoFoldedProseAReportAndADiagram)
{
    const QString plan = fixture("plan.md");
    // The indented heading keeps its two leading blanks, so the prose isn't trimmed line by line.
    EXPECT_EQ(Helper::markdownProse(plan),
              QStringLiteral("# Sign-in plan\n\nUsers sign in with e-mail.\n\nThen they pick a workspace.\n\n"
                             "  ## Indented heading"))
        << "leading blank lines dropped, a run of three folded to one, both blocks taken out";
    const std::optional<AiReport> report = Helper::parseReportContent(plan);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->title, QStringLiteral("Auth review"));
    EXPECT_EQ(report->score, QStringLiteral("8/10"));
    const QStringList diagrams = Helper::extractMermaidSources(plan, QStringLiteral("docs/plans/auth.md"));
    ASSERT_EQ(diagrams.size(), 1);
    EXPECT_TRUE(diagrams[0].startsWith(QStringLiteral("flowchart TD")));
    // Diagrams and a report together give the combined label; an empty report is passed as no
    // report.
    EXPECT_EQ(Helper::headerLabel(DocsPreviewKind::markdown, diagrams.size(), !report->isEmpty()),
              QStringLiteral("Plan / diagram doc"));

    // An unclosed report block ends before the next fence mark.
    const std::optional<AiReport> open =
        Helper::parseReportContent(QStringLiteral("```orvane-report\ntitle: Open\n```mermaid"));
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->title, QStringLiteral("Open"));
}

TEST(DocsPreview, ReportFilesWithoutAFenceAreReadWholeAndDiagramFilesAsWritten)
{
    // Without a fence the whole text is read as the report.
    const std::optional<AiReport> report = Helper::parseReportContent(fixture("q1.report.yaml"));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->title, QStringLiteral("Q1 funnel"));
    EXPECT_EQ(report->score, QStringLiteral("72%"));

    // Text without a key still gives a report, an empty one; just blank text gives none. Callers
    // therefore have to test isEmpty() as well as has_value().
    const std::optional<AiReport> keyless = Helper::parseReportContent(QStringLiteral("nothing that is a key"));
    ASSERT_TRUE(keyless.has_value()) << "an empty report, not nothing";
    EXPECT_TRUE(keyless->isEmpty());
    EXPECT_FALSE(Helper::parseReportContent(QStringLiteral(" \n ")).has_value());

    EXPECT_TRUE(Helper::extractMermaidSources(fixture("blank.mmd"), QStringLiteral("docs/a/blank.mmd")).isEmpty());
    // Blanks around the diagram are trimmed, while the line break inside it stays.
    EXPECT_EQ(Helper::extractMermaidSources(QStringLiteral("\n graph LR\nA-->B \n"), QStringLiteral("docs/a/x.mmd")),
              QStringList{QStringLiteral("graph LR\nA-->B")});
}

TEST(DocsPreview, HeadingsAndLabels)
{
    // Five lines give four rows, since the blank one is dropped. The mark is removed from a
    // heading at the start of a line. An indented one also counts as a heading, but loses its
    // blanks and keeps the "##". Plain lines keep their blanks on both sides.
    const QList<DocsProseLine> lines =
        Helper::proseLines(QStringLiteral("## Word\n\n  ## Word\nplain  \n   indented"));
    EXPECT_EQ(lines, (QList<DocsProseLine>{{QStringLiteral("Word"), true},
                                           {QStringLiteral("## Word"), true},
                                           {QStringLiteral("plain  "), false},
                                           {QStringLiteral("   indented"), false}}));
    struct Row {
        DocsPreviewKind kind;
        int diagrams;
        bool report;
        const char* label;
    };
    // For markdown without a report, 0 and 1 diagrams share one label, and the number is shown
    // from there on, as in "Diagrams (3)".
    for (const Row& row : QList<Row>{{DocsPreviewKind::mermaid, 1, false, "Diagram"},
                                     {DocsPreviewKind::report, 0, false, "Analytics report"},
                                     {DocsPreviewKind::markdown, 0, true, "Plan doc"},
                                     {DocsPreviewKind::markdown, 0, false, "Diagram doc"},
                                     {DocsPreviewKind::markdown, 1, false, "Diagram doc"},
                                     {DocsPreviewKind::markdown, 3, false, "Diagrams (3)"}})
        EXPECT_EQ(Helper::headerLabel(row.kind, row.diagrams, row.report), QString::fromUtf8(row.label)) << row.label;
}
