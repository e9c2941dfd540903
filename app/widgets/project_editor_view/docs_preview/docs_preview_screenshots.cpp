#include "widgets/project_editor_view/docs_preview/docs_preview_screenshots.h"

#include "infra/theme_helper/orvane_palette.h"
#include "widgets/project_editor_view/docs_preview/docs_preview_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const char* const plan = R"(# Checkout plan

Guests pay without an account; members keep their cards.
  Orders over 200 EUR ask for a second factor.

## Steps

1. Cart review
2. Address and delivery
3. Payment

```orvane-report
title: Checkout readiness
score: 7/10
verdict: Ready once the retry path is built.
findings:
- Card errors are shown inline
- No retry after a declined card
recommendations:
- Offer a second card after a decline
```

```mermaid
flowchart TD
  A[Cart] --> B[Address]
  B --> C[Payment]
  C --> D{Accepted?}
  D -->|yes| E[Receipt]
  D -->|no| C
```
)";

const char* const report = R"(title: Q1 funnel
score: 72%
verdict: Sign-ups grow; checkout loses one in four.
summary: Most losses come at the address step.
)";

QWidget* previewOf(const QString& relativePath, const char* content, bool editable)
{
    auto* folder = new QTemporaryDir;
    const QString absolute = folder->filePath(relativePath);
    QDir().mkpath(QFileInfo(absolute).path());
    QFile file(absolute);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    std::function<void()> editSource;
    if (editable)
        editSource = [] {};
    auto* preview = new DocsPreviewWidget(relativePath, folder->path(), OrvanePalette::surface.toQColor(), editSource);
    QObject::connect(preview, &QObject::destroyed, [folder] { delete folder; });
    return preview;
}

} // namespace

ScreenshotViews docsPreviewScreenshotViews()
{
    return {{QStringLiteral("docs-preview-plan"),
             [](QMainWindow*) { return previewOf(QStringLiteral("docs/plans/checkout.md"), plan, true); }},
            {QStringLiteral("docs-preview-report"),
             [](QMainWindow*) { return previewOf(QStringLiteral("docs/analytics/q1.report.yaml"), report, false); }},
            {QStringLiteral("docs-preview-empty"),
             [](QMainWindow*) { return previewOf(QStringLiteral("docs/diagrams/flow.mmd"), "  \n", true); }}};
}
