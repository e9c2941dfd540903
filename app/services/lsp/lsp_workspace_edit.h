#pragma once
// Workspace edits of a language server read for the one file an editor
// shows: text edits in the server's units (UTF-16 characters), the command a
// code action carries, and the comparison of file uris.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

struct LspTextEdit {
    int startLine = 0;
    int startCharacter = 0;
    int endLine = 0;
    int endCharacter = 0;
    QString newText;
    bool operator==(const LspTextEdit&) const = default;
};

struct LspCommandInvocation {
    QString command;
    QVariantList arguments;
};

struct LspWorkspaceEditPlan {
    QList<LspTextEdit> edits;
    std::optional<LspCommandInvocation> command;
    bool isEmpty() const { return edits.isEmpty() && !command; }
};

// A value that is a number as an integer (a fractional number truncated);
// none for every other kind, a numeric text included.
std::optional<int> lspMapInt(const QVariant& value);

// Equal texts, or file uris whose paths are equal, also when one reaches a
// folder under "/var" and the other the same folder under "/private/var".
bool lspFileUrisEqual(const QString& a, const QString& b);
// lspFileUrisEqual, or both paths equal once symbolic links are resolved.
bool lspWorkspaceEditTargetsFile(const QString& uri, const QString& fileUri);

// Each element that is {"range": {"start", "end"} with numeric "line" and
// "character", "newText"}, in input order; others are skipped.
QList<LspTextEdit> lspTextEditsFromList(const QVariant& value);

// Any non-empty command name except "dart.logAction".
bool lspCommandAppliesWorkspaceEdit(const QString& command);

// The edits of a code action, a command, a workspace edit or a list of edits
// that target the file, and the command to run. Edits for other files never
// become edits of this one.
LspWorkspaceEditPlan parseLspWorkspaceEditAction(const QVariant& action, const QString& fileUri);

// The uris a workspace edit changes ("changes" keys and "documentChanges"
// text documents), in order of appearance.
QStringList lspWorkspaceEditUris(const QVariantMap& workspaceEdit);

// The text with the edits applied, every position read against the text as
// given (lines end at "\n", a "\r" before it is no character of the line);
// a position past a line's end is its end, one past the last line the end
// of the text.
QString lspApplyTextEdits(const QString& text, const QList<LspTextEdit>& edits);
