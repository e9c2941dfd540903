#include "services/project/project_source_placeholder_helper.h"

#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using ProjectSourcePlaceholderHelper::scan;

namespace {

// The number of the rule whose message a finding carries (1-6), 0 for none.
int ruleOf(const QString& line)
{
    static QTemporaryDir project;
    const QList<AnalyzerDiagnosticModel> found = scan(QMap<QString, QString>{{"lib/a.dart", line}}, project.path());
    if (found.isEmpty())
        return 0;
    const QStringList starts{"Angle-bracket placeholder", "Firebase tutorial placeholder", "API key placeholder",
                             "Project id placeholder", "URL still contains", "Realtime Database URL"};
    for (int rule = 0; rule < starts.size(); ++rule)
        if (found.first().message.startsWith(starts[rule]))
            return rule + 1;
    return -1;
}

} // namespace

TEST(PlaceholderScan, FirstRuleThatFiresDecides)
{
    const struct {
        const char* line;
        int rule;
    } rows[] = {
        {"const key = 'YOUR_API_KEY';", 3},
        {"const key = 'your_api_key';", 0},
        {"projectId: 'your_project_id',", 4},
        {"projectId: 'YOUR_PROJECT_ID',", 4},
        {"databaseURL: '<YOUR_FIREBASE_URL>',", 1},
        {"final name = 'YOUR FIREBASE app';", 2},
        {"final u = 'https://<host>/api';", 5},
        {"final u = 'HTTP://<host>';", 5},
        {"final u = 'https://my-app.firebaseio.com';", 0},
        {"final u = 'https://YOUR-app.firebaseio.com';", 6},
        {"final u = 'https://<name>.firebaseio.com';", 5},
        {"  // const key = 'YOUR_API_KEY';", 0},
        {"   * <YOUR_VALUE>", 0},
        {"final k = 'YOUR_API_KEY'; // replace me", 3},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ruleOf(row.line), row.rule) << row.line;

    static QTemporaryDir project;
    const QList<AnalyzerDiagnosticModel> found =
        scan(QMap<QString, QString>{{"lib\\b.dart", "ok\nhost = 'https://YOUR-app.firebaseio.com';\n"}}, project.path());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (AnalyzerDiagnosticModel{
                            "lib/b.dart", 2, 1,
                            "Realtime Database URL looks like a doc/template literal — use `FirebaseDatabase.instance` "
                            "after FlutterFire, not a pasted firebaseio URL.",
                            "error", 0, "orvane-placeholder"}));
}

TEST(PlaceholderScan, ReadsTheScanRootsAndLetsUnsavedTextsWin)
{
    QTemporaryDir project;
    const QString root = project.path();
    writeTreeFile(root + "/pubspec.yaml", "name: app\n");
    const QByteArray bad = "const k = 'YOUR_API_KEY';\n";
    writeTreeFile(root + "/lib/disk.dart", bad);
    writeTreeFile(root + "/lib/hidden_by_edit.dart", bad);
    writeTreeFile(root + "/remote/api.dart", bad);
    writeTreeFile(root + "/lib/build/out.dart", bad);
    writeTreeFile(root + "/lib/model.g.dart", bad);
    writeTreeFile(root + "/lib/web.js", bad);
    writeTreeFile(root + "/test/a_test.dart", bad);
    writeTreeFile(root + "/lib/latin1.dart", "const k = 'YOUR_API_KEY'; \xff\n");

    const QMap<QString, QString> overrides{{"lib/hidden_by_edit.dart", "const k = 'real';\n"},
                                           {"lib/new_edit.dart", "ok\n\nconst id = 'YOUR_PROJECT_ID';\n"},
                                           {"lib/notes.md", "YOUR_API_KEY"}};
    QStringList files;
    for (const AnalyzerDiagnosticModel& finding : scan(overrides, root))
        files << finding.file + ":" + QString::number(finding.line);
    files.sort();
    EXPECT_EQ(files, (QStringList{"lib/disk.dart:1", "lib/new_edit.dart:3", "remote/api.dart:1"}));

    EXPECT_TRUE(scan(std::nullopt, root + "/missing").isEmpty());
    EXPECT_TRUE(scan(overrides, "").isEmpty());
}

TEST(PlaceholderScan, WebProjectsScanScriptsAndStopAtTwentyFour)
{
    QTemporaryDir project;
    const QString root = project.path();
    writeTreeFile(root + "/index.html", "<html></html>");
    writeTreeFile(root + "/src/config.ts", "export const key = 'YOUR_API_KEY';\n");
    writeTreeFile(root + "/lib/firebase.js", "const id = 'YOUR_PROJECT_ID';\n");
    writeTreeFile(root + "/styles/site.css", "/* YOUR_API_KEY */\n");
    EXPECT_EQ(scan(std::nullopt, root).size(), 2);

    QByteArray many;
    for (int n = 0; n < 30; ++n)
        many += "const k" + QByteArray::number(n) + " = 'YOUR_API_KEY';\n";
    writeTreeFile(root + "/app/page.tsx", many);
    EXPECT_EQ(scan(std::nullopt, root).size(), ProjectSourcePlaceholderHelper::maxFindings);
}
