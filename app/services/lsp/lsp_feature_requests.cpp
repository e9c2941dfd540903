// The feature requests of a language-server connection and the routing of
// the server's workspace edits to the editors of open documents.

#include "infra/error/error_text.h"
#include "services/lsp/lsp_config.h"

#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_workspace_edit.h"

#include <QDebug>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

QVariantMap documentParams(const QString& path)
{
    return {{u"textDocument"_s, QVariantMap{{u"uri"_s, lspFileUri(path)}}}};
}

QVariantMap position(int line, int character)
{
    return {{u"line"_s, line}, {u"character"_s, character}};
}

} // namespace

// The ranged changes are ignored because the text already holds the whole new content; the version
// still goes up by one through changeDocument.
void LspConfig::updateDocument(const QString& path, const QString& text, const QVariantList&)
{
    changeDocument(path, text);
}

// Removing the target first leaves it at most one path, so registering again rebinds it. It also
// moves to the end of the list, which matters when two editors share a file, as the first match
// gets the edit.
void LspConfig::registerEditTarget(const QString& path, LspWorkspaceEditTarget* target)
{
    unregisterEditTarget(target);
    m_editTargets.append({lspCanonicalFilePath(path), target});
}

// The list holds plain pointers it does not own, so a target must be unregistered before it is
// destroyed.
void LspConfig::unregisterEditTarget(LspWorkspaceEditTarget* target)
{
    m_editTargets.removeIf([target](const auto& entry) { return entry.second == target; });
}

// Works in two passes: first the named files are matched to editors, then each editor is awaited
// in turn. A file without an editor makes the answer false but does not stop the others: if an
// edit names two files and one is open, that one's editor is still asked to apply it. An edit that
// is no object, or names no file, answers false at once.
QCoro::Task<bool> LspConfig::applyWorkspaceEditRequest(QVariantMap params)
{
    const QVariant edit = params.value(u"edit"_s);
    if (edit.metaType().id() != QMetaType::QVariantMap)
        co_return false;
    const QStringList uris = lspWorkspaceEditUris(edit.toMap());
    if (uris.isEmpty())
        co_return false;
    // Each named file goes to the first editor bound to it; an editor named
    // under two spellings of its path applies once.
    bool allApplied = true;
    // A separate list, because m_editTargets may change while an editor is being awaited, which
    // would upset a loop running over it directly.
    QList<LspWorkspaceEditTarget*> targets;
    for (const QString& uri : uris) {
        LspWorkspaceEditTarget* target = nullptr;
        for (const auto& [path, candidate] : m_editTargets) {
            if (lspWorkspaceEditTargetsFile(uri, lspFileUri(path))) {
                target = candidate;
                break;
            }
        }
        if (!target)
            allApplied = false; // no editor has this file open
        else if (!targets.contains(target))
            targets.append(target);
    }
    for (LspWorkspaceEditTarget* target : targets) {
        // An editor closed while an earlier one applied is skipped.
        if (std::none_of(m_editTargets.cbegin(), m_editTargets.cend(),
                         [target](const auto& entry) { return entry.second == target; })) {
            allApplied = false;
            continue;
        }
        // Each editor receives the complete params, not just the part that concerns its own file.
        auto applying = target->applyWorkspaceEdit(params);
        if (!co_await applying)
            allApplied = false;
    }
    co_return allApplied;
}

QCoro::Task<QList<LspCompletion>> LspConfig::getCompletions(const QString& path, int line, int character)
{
    // Declared outside the try block because the parsing after it needs the reply.
    QVariant result;
    try {
        auto sent = request(u"textDocument/completion"_s, positionParams(path, line, character));
        result = co_await sent;
    } catch (const LspConnectionClosedException&) {
        co_return QList<LspCompletion>{};
    } catch (const std::exception& error) {
        qWarning().noquote() << u"LSP textDocument/completion failed: "_s + ErrorText::of(error);
        co_return QList<LspCompletion>{};
    }
    // One bad element discards the whole answer: 50 items of which one lacks a text label give an
    // empty list and a log line naming 1 item.
    int skipped = 0;
    QList<LspCompletion> completions = lspCompletionsFromResult(result, &skipped);
    if (skipped > 0) {
        // A malformed answer is not half-used: the list stays empty.
        qWarning().noquote() << u"LSP textDocument/completion failed: "_s + QString::number(skipped)
                                    + u" items are not completion items"_s;
        co_return QList<LspCompletion>{};
    }
    co_return completions;
}

// The item is read again after the await when the reply is no object, so the caller's map must
// stay alive until the task finishes. Failures of the request pass through.
QCoro::Task<QVariantMap> LspConfig::resolveCompletionItem(const QVariantMap& item)
{
    auto sent = request(u"completionItem/resolve"_s, item);
    const QVariant result = co_await sent;
    if (result.metaType().id() == QMetaType::QVariantMap)
        co_return result.toMap();
    co_return item;
}

QCoro::Task<QString> LspConfig::getHover(const QString& path, int line, int character)
{
    QVariant result;
    try {
        auto sent = request(u"textDocument/hover"_s, positionParams(path, line, character));
        result = co_await sent;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"LSP textDocument/hover failed: "_s + ErrorText::of(error);
        co_return QString();
    }
    // A null reply converts to an empty map, so the contents are then invalid and the hover text
    // comes out empty.
    const QVariant contents = result.toMap().value(u"contents"_s);
    // Reads both forms of a hover entry, a plain text or an object with "value"; other keys of the
    // object are dropped.
    auto textOf = [](const QVariant& element) {
        if (element.metaType().id() == QMetaType::QString)
            return element.toString();
        if (element.metaType().id() == QMetaType::QVariantMap)
            return element.toMap().value(u"value"_s).toString();
        return QString();
    };
    if (contents.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        // An element of another type still adds an empty part, so "a", 5, "b" joins to "a", a
        // blank line and "b".
        for (const QVariant& element : contents.toList())
            parts.append(textOf(element));
        co_return parts.join(u'\n');
    }
    co_return textOf(contents);
}

// The four channels are doubles in alphabetical order, alpha first and red last, so a call in the
// usual red-green-blue order compiles and sends wrong colours.
QCoro::Task<QVariant> LspConfig::getColorPresentation(const QString& path, const QVariantMap& range, double alpha,
                                                      double blue, double green, double red)
{
    QVariantMap params = documentParams(path);
    params.insert(u"color"_s, QVariantMap{{u"red"_s, red}, {u"blue"_s, blue}, {u"green"_s, green}, {u"alpha"_s, alpha}});
    params.insert(u"range"_s, range);
    auto sent = request(u"textDocument/colorPresentation"_s, params);
    const QVariant result = co_await sent;
    co_return result;
}

// The reply goes to fromResult whatever its type, including the null that the base request()
// answers.
QCoro::Task<LspSignatureHelps> LspConfig::getSignatureHelp(const QString& path, int line, int character)
{
    QVariantMap params = positionParams(path, line, character);
    params.insert(u"context"_s, QVariantMap{{u"triggerKind"_s, 1}, {u"isRetrigger"_s, false}});
    auto sent = request(u"textDocument/signatureHelp"_s, params);
    const QVariant result = co_await sent;
    co_return LspSignatureHelps::fromResult(result);
}

// Any reply but a list reads as no highlights; the elements themselves are passed on unchecked.
QCoro::Task<QVariantList> LspConfig::getDocumentHighlight(const QString& path, int line, int character)
{
    auto sent = request(u"textDocument/documentHighlight"_s, positionParams(path, line, character));
    const QVariant result = co_await sent;
    co_return result.metaType().id() == QMetaType::QVariantList ? result.toList() : QVariantList{};
}

QCoro::Task<QVariant> LspConfig::getDocumentColor(const QString& path)
{
    auto sent = request(u"textDocument/documentColor"_s, documentParams(path));
    const QVariant result = co_await sent;
    co_return result;
}

QCoro::Task<QVariant> LspConfig::getLSPFoldRanges(const QString& path)
{
    auto sent = request(u"textDocument/foldingRange"_s, documentParams(path));
    const QVariant result = co_await sent;
    co_return result;
}

QCoro::Task<QVariant> LspConfig::getInlayHints(const QString& path, int endLine)
{
    QVariantMap params = documentParams(path);
    params.insert(u"range"_s, QVariantMap{{u"start"_s, position(0, 0)}, {u"end"_s, position(endLine, 0)}});
    auto sent = request(u"textDocument/inlayHint"_s, params);
    const QVariant result = co_await sent;
    co_return result;
}

// The list check comes before locationsFromResult because that would turn a lone object into one
// edit. Exceptions are not caught here.
QCoro::Task<QList<QVariantMap>> LspConfig::formatDocument(const QString& path)
{
    QVariantMap params = documentParams(path);
    params.insert(u"options"_s, QVariantMap{{u"tabSize"_s, 2}, {u"insertSpaces"_s, true}});
    auto sent = request(u"textDocument/formatting"_s, params);
    const QVariant result = co_await sent;
    // Only a list holds edits; its objects are read as a location list's are.
    co_return result.metaType().id() == QMetaType::QVariantList ? locationsFromResult(result) : QList<QVariantMap>{};
}

// The parameters are in alphabetical order, so the end position comes before the start and each
// character before its line; as all four are int, a swapped call still compiles.
QCoro::Task<QVariantList> LspConfig::getCodeActions(const QVariantList& diagnostics, int endCharacter, int endLine,
                                                    const QString& path, int startCharacter, int startLine)
{
    QVariantMap params = documentParams(path);
    params.insert(u"range"_s, QVariantMap{{u"start"_s, position(startLine, startCharacter)},
                                          {u"end"_s, position(endLine, endCharacter)}});
    // "only" limits the answer to the listed kinds, so offering a further kind means adding it
    // here.
    params.insert(u"context"_s,
                  QVariantMap{{u"diagnostics"_s, diagnostics},
                              {u"only"_s, QStringList{u"quickfix"_s, u"refactor"_s, u"refactor.extract"_s,
                                                      u"refactor.inline"_s, u"refactor.rewrite"_s, u"source"_s,
                                                      u"source.organizeImports"_s, u"source.fixAll"_s}},
                              {u"triggerKind"_s, 1}});
    auto sent = request(u"textDocument/codeAction"_s, params);
    const QVariant result = co_await sent;
    co_return result.metaType().id() == QMetaType::QVariantList ? result.toList() : QVariantList{};
}

// Null is passed on unchanged because it carries meaning: nothing can be renamed at this place.
QCoro::Task<QVariant> LspConfig::prepareRename(const QString& path, int line, int character)
{
    auto sent = request(u"textDocument/prepareRename"_s, positionParams(path, line, character));
    co_return co_await sent;
}

// The new name is copied into the params before the await, so the caller's string is not needed
// afterwards. A null reply becomes an empty map, which callers cannot tell from an empty edit.
QCoro::Task<QVariantMap> LspConfig::rename(const QString& path, int line, int character, const QString& newName)
{
    QVariantMap params = positionParams(path, line, character);
    params.insert(u"newName"_s, newName);
    auto sent = request(u"textDocument/rename"_s, params);
    const QVariant result = co_await sent;
    co_return result.metaType().id() == QMetaType::QVariantMap ? result.toMap() : QVariantMap{};
}

// Only a time-out is caught; a closed connection or another failure reaches the caller. The log
// line reads the command after the await, so the caller's string must outlive the task.
QCoro::Task<void> LspConfig::executeCommand(const QString& command, const QVariantList& arguments)
{
    try {
        auto sent = request(u"workspace/executeCommand"_s,
                            {{u"command"_s, command}, {u"arguments"_s, arguments}});
        // The reply is dropped; the await serves to wait for the end and to let an exception
        // surface.
        co_await sent;
    } catch (const LspRequestTimeoutException& error) {
        qWarning().noquote() << u"LSP executeCommand timed out ("_s + command + u"): "_s
                                    + ErrorText::of(error);
    }
}
