#include "services/project/ai_project_readme_helper.h"

#include "model/project/project_type.h"

namespace AiProjectReadmeHelper {

QString scaffoldContent(const QString& projectName, const QString& typeId, const std::optional<QString>& packageName)
{
    const QString title = projectName.trimmed().isEmpty() ? QStringLiteral("Project") : projectName.trimmed();
    const ProjectType& type = ProjectType::fromId(typeId);
    QString text = QStringLiteral("# %1\n\nBuilt with Orvane Rezidez.\n\n## Overview\n\n%2\n\n## Tech stack\n\n")
                       .arg(title, type.tagline.isEmpty() ? type.label : type.tagline);
    if (type.isFlutter) {
        text += QStringLiteral("- Flutter (Dart)\n- Firebase\n\n## Getting started\n\n```sh\nflutter pub get\nflutter run\n```\n\n"
                               "## Project structure\n\n- `lib/` — application code\n- `test/` — tests\n- `assets/` — images and fonts\n\n");
    } else {
        text += QStringLiteral("- Next.js (static export) with TypeScript\n- GSAP motion (`lib/motion.ts`)\n\n"
                               "## Getting started\n\n```sh\nnpm install\nnpm run dev\n```\n\n"
                               "## Project structure\n\n- `app/` — pages, layout and styles\n- `components/` — React components\n"
                               "- `lib/` — motion and configuration\n- `public/` — static files\n\n");
    }
    text += QStringLiteral("## Features\n\n- Describe the main features here.\n\n## Configuration\n\n");
    text += QStringLiteral("- Brand colours and the app title: `.orvane/brand-identity.json`\n");
    if (packageName && !packageName->isEmpty())
        text += QStringLiteral("- Package name: `%1`\n").arg(*packageName);
    text += type.isFlutter ? QStringLiteral("\n## Scripts\n\n- `flutter analyze`\n- `flutter test`\n")
                           : QStringLiteral("\n## Scripts\n\n- `npm run dev`\n- `npm run build`\n- `npm run lint`\n");
    return text;
}

} // namespace AiProjectReadmeHelper
