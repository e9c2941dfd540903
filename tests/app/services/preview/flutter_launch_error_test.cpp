/*
 * Checks how the log lines of a failed Flutter launch are reduced to one summary: a known cause
 * wins over plain error lines, and a log without an error gives none. Each row of one table pairs
 * a log with its expected summary, and a loop passes it to summarizeFromLogLines().
 */
#include "services/preview/flutter_launch_error_helper.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FlutterLaunchError, TheFirstKnownCauseElseTheLastPlainError)
{
    // 7 + 293 = 300 characters, long enough to be cut; 277 of them stay, and the ellipsis makes
    // the 278 checked at the end.
    const QString longLine = u"Error: "_s + QString(293, u'x');
    struct Row {
        const char* name;
        QStringList lines;
        // No summary is std::nullopt, which does not compare equal to an empty string.
        std::optional<QString> summary;
    };
    const Row rows[] = {
        {"nothing but blanks", {u"  "_s, u""_s}, std::nullopt},
        {"no error line", {u"Compiling..."_s, u"Done"_s}, std::nullopt},
        {"a Firebase error wins over later rules",
         {u"Error: early"_s, u"[ERROR] FIREBASE FATAL ERROR: bad url   "_s, u"Target file \"a\" not found"_s},
         u"[ERROR] FIREBASE FATAL ERROR: bad url"_s},
        {"the iOS block keeps three lines",
         {u"x"_s, u"The pod requires a higher minimum iOS deployment version"_s, u"a"_s, u" "_s, u"b"_s, u"c"_s},
         u"The pod requires a higher minimum iOS deployment version\na\nb"_s},
        {"the CocoaPods block stops at the log's end",
         {u"Error running pod install"_s, u"1"_s, u"2"_s}, u"Error running pod install\n1\n2"_s},
        {"an unreadable package, uncut",
         {u"Error: Error when reading 'package:x/y.dart': "_s + QString(300, u'z')},
         u"Error: Error when reading 'package:x/y.dart': "_s + QString(300, u'z')},
        {"a missing target file",
         {u"Error: Compilation failed."_s, u"Target file \"lib/main.dart\" not found."_s},
         u"Target file \"lib/main.dart\" not found."_s},
        {"the last error line that is not the inspector's notice",
         {u"Error: first"_s, u"Error: second"_s, u"Error: flutter.inspector.structuredErrors is off"_s},
         u"Error: second"_s},
        {"a long line is cut to 277 characters and an ellipsis", {longLine}, longLine.left(277) + u"…"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FlutterLaunchErrorHelper::summarizeFromLogLines(row.lines), row.summary);
    }
    EXPECT_EQ(FlutterLaunchErrorHelper::summarizeFromLogLines({longLine})->size(), 278);
}
