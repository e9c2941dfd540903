#pragma once
// A terminal transcript grouped into command blocks: a "$ " line opens a
// block and the lines after it join it; lines before any command stand alone.
// And the parts of the terminal's shell-like prompt.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct IdeTerminalOutputBlock {
    // Empty for a line that came before any command.
    QString command;
    QStringList lines;
    // The lines look like a failure.
    bool isError = false;
    bool operator==(const IdeTerminalOutputBlock&) const = default;
};

namespace IdeTerminalOutputBlocks {
QList<IdeTerminalOutputBlock> fromLines(const QStringList& transcript);
}

namespace IdeTerminalPromptHelper {
// USER, else USERNAME, else "orvane".
QString userLabel();
// The folder's last path segment, or "~" without a folder.
QString projectLabel(const std::optional<QString>& projectFolder);
} // namespace IdeTerminalPromptHelper
