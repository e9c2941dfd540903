// The project's root README.md, the user's handbook of the project.
#include "services/project/ai_project_readme_helper.h"

#include "infra/file_system/atomic_file_writer.h"
#include "model/project/project_type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace AiProjectReadmeHelper {

namespace {

// Both the path test and the writer take the name from here, so the file that is recognised and
// the file that is written stay the same one.
const char* const readmeFileName = "README.md";

// Gives a noun phrase that scaffoldContent puts after "A ", so a new label has to read well there:
// "A Flutter game built with".
QString productLabel(const ProjectType& type)
{
    // The exact id comes before the broad isFlutter flag; the other way round, a game type with
    // that flag set would be labelled "Flutter app".
    if (type.id == QLatin1String("flutter_game"))
        return QStringLiteral("Flutter game");
    if (type.isFlutter)
        return QStringLiteral("Flutter app");
    if (type.id == QLatin1String("web_scroll"))
        return QStringLiteral("cinematic scroll-world website");
    if (type.id == QLatin1String("web_basic"))
        return QStringLiteral("marketing website");
    // Every type that is not Flutter and has neither web id above ends here, so a new web type
    // gets this label until it has its own case.
    return QStringLiteral("premium marketing website");
}

// A folder tree in a plain code block, each note after its folder as a
// comment, the notes in one column.
QString structureBlock(const QList<std::pair<QString, QString>>& rows)
{
    // Widest folder among the rows that have a note; rows without one don't push the column out.
    // The web rows give 11 ("components/"), so each folder is padded to 13 and every "#" stands in
    // the same column. The type matches QString::size(), as std::max needs both arguments alike.
    qsizetype width = 0;
    for (const auto& row : rows)
        if (!row.second.isEmpty())
            width = std::max(width, row.first.size());
    QStringList lines{QStringLiteral("```")};
    // A row without a note is added bare, so it carries neither trailing blanks nor an empty "#".
    for (const auto& [folder, note] : rows)
        lines.append(note.isEmpty() ? folder : folder.leftJustified(width + 2) + QStringLiteral("# ") + note);
    lines.append(QStringLiteral("```"));
    return lines.join(QLatin1Char('\n'));
}

// Cells go in unescaped: a "|" in a command or purpose would split the row into extra columns, and
// a backtick would end the code span early.
QString scriptsTable(const QList<std::pair<QString, QString>>& rows)
{
    QStringList lines{QStringLiteral("| Command | Purpose |"), QStringLiteral("| --- | --- |")};
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a command would
    // be left as text.
    for (const auto& [command, purpose] : rows)
        lines.append(QStringLiteral("| `%1` | %2 |").arg(command, purpose));
    return lines.join(QLatin1Char('\n'));
}

// Decides whether ensureOnDisk may overwrite a README. The phrases are matched with letter case,
// anywhere in the text. The fixed text of scaffoldContent holds none of them, so a README written
// from it is normally kept on the next call.
bool shouldReplaceExisting(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed.contains(QLatin1String("A new Flutter project"))
           || trimmed.contains(QLatin1String("Flutter getting started"))
           || trimmed.contains(QLatin1String("flutter.dev/docs/get-started"));
}

} // namespace

bool isProjectReadmePath(const QString& path)
{
    // The whole path is compared, not its last segment: " readme.MD " matches, while
    // "docs/README.md" and "./README.md" do not.
    return path.trimmed().compare(QLatin1String(readmeFileName), Qt::CaseInsensitive) == 0;
}

// Collects the sections as separate blocks and joins them at the end. It only builds text and
// touches no disk; ensureOnDisk does the writing.
QString scaffoldContent(const QString& projectName, const QString& typeId, const std::optional<QString>& packageName)
{
    // The later choices read type.id and type.isFlutter, not the raw typeId, so label, stack,
    // folders and commands all follow one resolved type.
    const ProjectType& type = ProjectType::fromId(typeId);
    const bool flutter = type.isFlutter;
    const QString title = projectName.trimmed().isEmpty() ? QStringLiteral("Project") : projectName.trimmed();
    QStringList blocks;
    blocks.append(QStringLiteral("# ") + title);
    blocks.append(QStringLiteral("A %1 built with Orvane Rezidez.").arg(productLabel(type)));
    blocks.append(QStringLiteral("## Overview\n\n_Describe what this project does, who it is for, and the main user "
                                 "flows._"));

    // The stack is built as one string because blocks are joined with blank lines; its list items
    // need single line breaks between them.
    QString stack = QStringLiteral("## Tech stack\n\n");
    if (flutter) {
        stack += QStringLiteral("- Flutter (Dart)");
        // The optional is tested before it is read. ensureOnDisk always passes a string, so there
        // an empty package name is caught by the blank test. Web projects ignore the package name.
        if (packageName && !packageName->trimmed().isEmpty())
            stack += QStringLiteral(" \u2014 package `%1`").arg(packageName->trimmed());
        stack += QStringLiteral("\n- Firebase (Auth, Firestore, Remote Config \u2014 when configured)");
    } else {
        stack += QStringLiteral("- Next.js (App Router) + React + TypeScript\n");
        stack += type.id == QLatin1String("web_scroll")
                     ? QStringLiteral("- GSAP (overlay chrome) + scroll-scrub engine (`public/js/scrub-engine.js`)")
                     : QStringLiteral("- GSAP motion (`lib/motion.ts`, `components/MotionRoot.tsx`)");
    }
    blocks.append(stack);

    // These commands appear again in the scripts table below and in systemPromptSection; a changed
    // command has to be changed in all three.
    blocks.append(flutter ? QStringLiteral("## Getting started\n\n### Prerequisites\n\n- Flutter SDK (stable channel)\n"
                                           "- Xcode / Android Studio for device targets\n\n### Run locally\n\n"
                                           "```bash\nflutter pub get\nflutter run\n```")
                          : QStringLiteral("## Getting started\n\n### Prerequisites\n\n- Node.js 20+\n\n### Run locally\n\n"
                                           "```bash\nnpm install\nnpm run dev\n```\n\nProduction build:\n\n"
                                           "```bash\nnpm run build\n```"));

    // The list type is spelled out in both branches because a bare braced list cannot be an
    // operand of "?:". The two leading blanks in a folder name draw it as a child of "lib/" and
    // count towards the column width.
    const QList<std::pair<QString, QString>> folders =
        flutter ? QList<std::pair<QString, QString>>{{"lib/", ""},
                                                     {"  controller/", "ChangeNotifier + Riverpod providers"},
                                                     {"  model/", "Data shapes"},
                                                     {"  view/", "Screens"},
                                                     {"  widgets/", "Reusable UI"},
                                                     {"  remote/", "Firebase / API I/O"},
                                                     {"  utils/", "Helpers, theme, constants"},
                                                     {"test/", "Widget & unit tests"}}
                : QList<std::pair<QString, QString>>{{"app/", "Next.js routes + layout"},
                                                     {"components/", "React UI"},
                                                     {"lib/", "Motion + shared TS utilities"},
                                                     {"public/", "Static assets"},
                                                     {"docs/", "Plans, diagrams, analytics (optional)"}};
    blocks.append(QStringLiteral("## Project structure\n\n") + structureBlock(folders));

    blocks.append(QStringLiteral("## Features\n\n- _List shipped features here \u2014 update as you build._"));
    blocks.append(QStringLiteral("## Configuration\n\n"
                                 "- Copy `.env.example` to `.env.local` when you add environment variables.\n"
                                 "- For Firebase projects, configure platform files locally (`firebase_options.dart`, "
                                 "`google-services.json`, `GoogleService-Info.plist`)."));

    const QList<std::pair<QString, QString>> scripts =
        flutter ? QList<std::pair<QString, QString>>{{"flutter pub get", "Install dependencies"},
                                                     {"flutter run", "Run on connected device / simulator"},
                                                     {"dart analyze", "Static analysis"},
                                                     {"flutter test", "Unit & widget tests"}}
                : QList<std::pair<QString, QString>>{{"npm install", "Install dependencies"},
                                                     {"npm run dev", "Local dev server"},
                                                     {"npm run build", "Production build"},
                                                     {"npm run lint", "Lint (when configured)"}};
    blocks.append(QStringLiteral("## Scripts\n\n") + scriptsTable(scripts));
    // The join leaves a blank line on either side; straight under a line of text, Markdown would
    // read "---" as a heading underline.
    blocks.append(QStringLiteral("---"));
    // The last block carries its own line break, since the join adds none after it.
    blocks.append(QStringLiteral("_This README is maintained automatically as the project evolves._\n"));
    return blocks.join(QStringLiteral("\n\n"));
}

// Four strings in a row, in another order than scaffoldContent takes them: swapped arguments would
// still compile.
bool ensureOnDisk(const QString& packageName, const QString& projectName, const QString& projectRoot,
                  const QString& typeId)
{
    const QString root = projectRoot.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    // QDir takes an empty path as the current directory, so without this test the README would
    // land wherever the process runs.
    if (root.isEmpty())
        return false;
    const QString path = QDir(root).filePath(QLatin1String(readmeFileName));
    if (QFileInfo::exists(path)) {
        // The file object lives only in this block, so it is closed before the replacement below;
        // on Windows an open handle can block that.
        QFile existing(path);
        // What cannot be read is not known to be stock text: it stays.
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        if (!shouldReplaceExisting(QString::fromUtf8(existing.readAll())))
            return false;
    }
    // The root may not exist yet; mkpath creates it with any missing parents and accepts one that
    // is already there.
    QDir().mkpath(root);
    AtomicFileWriter::replaceKeepingAttributes(path, scaffoldContent(projectName, typeId, packageName).toUtf8());
    return true;
}

QString systemPromptSection(bool isWeb)
{
    const QString commands = isWeb ? QStringLiteral("`npm run dev` / `npm run build`")
                                   : QStringLiteral("`flutter pub get` / `flutter run` / `dart analyze`");
    // Only the commands differ between the two stacks. The text goes through arg, so a new "%"
    // followed by a digit would be taken as a placeholder. The sections named in step 2 follow
    // those scaffoldContent writes.
    return QStringLiteral(
               "### Project README (`README.md` \u2014 REQUIRED)\n\n"
               "The root `README.md` is the user-facing handbook of this project, not company skill docs.\n\n"
               "**When to update it** (in the same turn, after the code changes): a greenfield scaffold, a major "
               "feature, new routes or screens, stack or script changes, Firebase or functions wiring, module "
               "renames.\n"
               "**When to skip it:** README-only turns, pure questions, a typo in one unrelated file, or when the "
               "user says not to touch docs.\n\n"
               "**How to update it:**\n"
               "1. Read the current `README.md` first and edit the file on disk.\n"
               "2. Keep it accurate and concise: overview, tech stack, getting started with the commands (%1), "
               "project structure, features, configuration notes, scripts.\n"
               "3. Describe only this project \u2014 no product internals, skill docs or proprietary repository "
               "names.\n"
               "4. Plain Markdown; edit the file with the tools rather than pasting fenced code in chat.\n"
               "5. Put deep design documents under `docs/plans/`, not in the README.\n\n"
               "Every other `.md` path except `README.md` and `docs/<topic>/<file>.md` stays off-limits unless the "
               "user explicitly asks for that path.\n")
        .arg(commands);
}

} // namespace AiProjectReadmeHelper
