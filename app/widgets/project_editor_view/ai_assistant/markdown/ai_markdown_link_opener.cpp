/*
 * Passes a URL on to QDesktopServices and drops its result; desktop() builds the shared opener on
 * first use.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_link_opener.h"

#include <QDesktopServices>

namespace {

class DesktopLinkOpener final : public AiMarkdownLinkOpener {
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

} // namespace

AiMarkdownLinkOpener& AiMarkdownLinkOpener::desktop()
{
    static DesktopLinkOpener opener;
    return opener;
}
