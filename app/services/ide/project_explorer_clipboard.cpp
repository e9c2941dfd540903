#include "services/ide/project_explorer_clipboard.h"

ProjectExplorerClipboard& ProjectExplorerClipboard::instance()
{
    static ProjectExplorerClipboard clipboard;
    return clipboard;
}
