/*
 * Groups a flat transcript into blocks in one pass, holding the open command and its lines until
 * the next command or the end closes them. Each block is marked as a failure by searching its text
 * for known phrases, not by an exit status. The prompt helpers are independent of this and derive
 * a user name from the environment and a folder name from a path.
 */
#include "services/ide/ide_terminal_output_blocks.h"

#include "kernels/js/js_text.h"

#include <array>

namespace {

// One marker anywhere in one line is enough, so ordinary output that merely mentions "error:" also
// counts.
bool looksLikeError(const QStringList& lines)
{
    static constexpr std::array markers{u"command not allowed", u"exit code",      u"command not found",
                                        u"no project workspace", u"zsh:",          u"bash:",
                                        u"error:",               u"permission denied"};
    for (const QString& line : lines) {
        // The markers are written in lower case, so the line has to be lowered for them to match.
        const QString lower = line.toLower();
        for (const char16_t* marker : markers) {
            if (lower.contains(QStringView(marker)))
                return true;
        }
    }
    return false;
}

} // namespace

namespace IdeTerminalOutputBlocks {

QList<IdeTerminalOutputBlock> fromLines(const QStringList& transcript)
{
    QList<IdeTerminalOutputBlock> blocks;
    std::optional<QString> command;
    QStringList pending;
    const auto close = [&] {
        // Without an open command there is nothing to emit, which makes the first call harmless. A
        // command with no output still gives a block.
        if (command)
            blocks.append({*command, pending, looksLikeError(pending)});
        command.reset();
        pending.clear();
    };
    for (const QString& line : transcript) {
        if (line.startsWith(QLatin1String("$ "))) {
            // The previous block must be emitted before its command is overwritten.
            close();
            command = line.mid(2);
        } else if (!command) {
            blocks.append({QString(), {line}, looksLikeError({line})});
        } else {
            pending.append(line);
        }
    }
    // No further "$ " line follows the last command, so its block is closed here.
    close();
    return blocks;
}

} // namespace IdeTerminalOutputBlocks

namespace IdeTerminalPromptHelper {

QString userLabel()
{
    for (const char* name : {"USER", "USERNAME"}) {
        const QString value = qEnvironmentVariable(name);
        // A variable that is set but empty is passed over like a missing one.
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("orvane");
}

QString projectLabel(const std::optional<QString>& projectFolder)
{
    if (!projectFolder || jsIsBlank(*projectFolder))
        return QStringLiteral("~");
    // Backslashes are unified first so one separator serves both path styles: "C:\work\app"
    // becomes "C:/work/app" and gives "app".
    const QString normalized = QString(*projectFolder).replace(u'\\', u'/');
    return normalized.section(u'/', -1);
}

} // namespace IdeTerminalPromptHelper
