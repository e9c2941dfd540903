// Renaming the symbol at the caret through the file's language server: the
// place is checked first where the server offers that, the new name is typed
// in a small field over the editor, and the server's workspace edit is
// applied to every file it names.

#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "services/ide/ide_symbol_navigation_helper.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_workspace_edit.h"
#include "services/scrivel/controller.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "services/scrivel/paragraph.h"
#include "services/scrivel/scalar_offsets.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Underscore and dollar count as part of a word, so `$row_2` is taken whole, while `a-b` splits at
// the dash.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The identifier around a UTF-16 column of a line; empty when there is none.
QString wordAround(const QString& line, int character)
{
    // The clamp accepts a column at or past the end of the line. In `int foo;` column 7 sits on
    // the semicolon: the start walks back to 4, the end stays at 7 and the word is `foo`. Column 4
    // gives the same word by walking only forward.
    qsizetype start = std::clamp<qsizetype>(character, 0, line.size());
    qsizetype end = start;
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    while (end < line.size() && isWordCharacter(line.at(end)))
        ++end;
    return line.mid(start, end - start);
}

// The text of a one-line range in the server's form; none for any other.
std::optional<QString> textOfRange(const QVariantMap& range, const QString& line, int lineNumber)
{
    const QVariantMap start = range.value(u"start"_s).toMap();
    const QVariantMap end = range.value(u"end"_s).toMap();
    const std::optional<int> startLine = lspMapInt(start.value(u"line"_s));
    const std::optional<int> endLine = lspMapInt(end.value(u"line"_s));
    const std::optional<int> from = lspMapInt(start.value(u"character"_s));
    const std::optional<int> to = lspMapInt(end.value(u"character"_s));
    // The four optionals are tested before they are dereferenced, and the bounds are checked
    // against the one line at hand. A range with equal ends passes and gives an empty string,
    // which differs from nullopt: the caller then has no name, instead of falling back to the word
    // at the caret.
    if (!startLine || !endLine || !from || !to || *startLine != lineNumber || *endLine != lineNumber || *from > *to
        || *to > line.size() || *from < 0)
        return std::nullopt;
    return line.mid(*from, *to - *from);
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, where a stateful
    // decoder would wait for more input. The error flag can be read only after the result has been
    // turned into a QString, because decode() converts lazily.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

void OrvaneScrivEditorWidget::renameSymbol()
{
    GuardedScope::start(startRename());
}

void OrvaneScrivEditorWidget::showEditorNotice(const QString& text)
{
    // With no messenger found for this widget the notice is dropped silently.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
        OrvaneSnackBar notice;
        notice.content = text;
        messenger->showSnackBar(notice);
    }
}

QCoro::Task<void> OrvaneScrivEditorWidget::startRename()
{
    // m_renaming is set while a request is under way, so a second call during a wait does nothing.
    if (!m_controller || m_renaming)
        co_return;
    const std::shared_ptr<LspConfig> client = m_controller->language().lspConfig();
    // The later dereferences of m_canonicalPath and client rely on this test.
    if (isReadOnly() || !client || !m_canonicalPath || client->renameSupport() == LspRenameSupport::none) {
        showEditorNotice(QString::fromUtf8(renameUnavailableText));
        co_return;
    }
    closeRenameField();
    // The widget can be destroyed while the coroutine is suspended. The token is taken before the
    // first wait and is tested after each one, before any member is touched.
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Offset, position, path, line and word are all read before the first wait, so they describe
    // the same moment.
    const qint64 offset = m_controller->selection().extentOffset.value();
    const IdeLspPosition position = lspPositionForOffset(*m_controller, offset);
    const QString path = *m_canonicalPath;
    const QString line = m_controller->document().getLineText(position.line);
    QString name = wordAround(line, position.character);
    m_renaming = true;
    // The sync is awaited before the server is asked anything, because line and column mean
    // something to it only in the text it holds.
    auto sync = m_controller->language().syncDocumentToLanguageServer();
    co_await sync;
    if (!alive)
        co_return;
    if (client->renameSupport() == LspRenameSupport::renameWithPrepare) {
        QVariant prepared;
        try {
            auto asking = client->prepareRename(path, position.line, position.character);
            prepared = co_await asking;
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            m_renaming = false;
            showEditorNotice(u"Rename failed: "_s + ErrorText::of(error));
            co_return;
        }
        if (!alive)
            co_return;
        // A range, a range with the name to show, or the server's consent to
        // take the word at the caret; null where nothing renames.
        const QVariantMap answer = prepared.toMap();
        // The placeholder is tested first, since an answer that has one also carries a range. A
        // bare range is known by its `start` key, and one that textOfRange() refuses leaves the
        // word at the caret. A null answer becomes an empty map, falls through to the last branch
        // and clears the name.
        if (answer.contains(u"placeholder"_s))
            name = answer.value(u"placeholder"_s).toString();
        else if (answer.contains(u"range"_s) || answer.contains(u"start"_s))
            name = textOfRange(answer.contains(u"range"_s) ? answer.value(u"range"_s).toMap() : answer, line,
                               position.line)
                       .value_or(name);
        else if (!answer.value(u"defaultBehavior"_s).toBool())
            name.clear();
    }
    // Cleared before the exits below, so that none of them blocks the next rename. The open field
    // is not covered by this flag; a new start simply closes it.
    m_renaming = false;
    if (!m_controller || m_canonicalPath != path)
        co_return;
    if (name.isEmpty()) {
        showEditorNotice(QString::fromUtf8(nothingToRenameText));
        co_return;
    }
    // commitRename() compares path and version with these values to see whether the position still
    // holds, and compares the name to spot an unchanged one.
    m_renameTarget = RenameTarget{path, m_controller->document().version(), position.line, position.character, name};
    openRenameField(name);
}

void OrvaneScrivEditorWidget::openRenameField(const QString& name)
{
    closeRenameField();
    m_renameField = new QLineEdit(this);
    m_renameField->setObjectName(u"renameField"_s);
    m_renameField->setAccessibleName(u"New name"_s);
    m_renameField->setText(name);
    m_renameField->selectAll();
    m_renameField->installEventFilter(this);
    connect(m_renameField, &QLineEdit::returnPressed, this, [this] { commitRename(); });
    // Just under the caret's line.
    const int fieldWidth = std::min(280, std::max(120, width() - 16));
    // The width stays between 120 and 280: an editor 200 wide gives 184, one 100 wide gives 120
    // and one 500 wide gives 280.
    m_renameField->setFixedWidth(fieldWidth);
    const QPointF caret = m_control->notifiers().caretOffsetNotifier.value();
    // The caret is in viewport coordinates but the field is a child of the whole widget, hence the
    // mapping.
    const QPoint at = m_control->viewport()->mapTo(
        this, QPoint(int(caret.x()) - 4, int(caret.y() + ScrivelParagraph::defaultLineHeight) + 2));
    const QSize size(fieldWidth, m_renameField->sizeHint().height());
    // The inner max keeps the upper bound from falling below zero, which std::clamp requires. In
    // an editor 600 wide a field of 280 goes no further right than 320; in one narrower than the
    // field it starts at 0.
    m_renameField->move(std::clamp(at.x(), 0, std::max(0, width() - size.width())),
                        std::clamp(at.y(), 0, std::max(0, height() - size.height())));
    m_renameField->show();
    m_renameField->raise();
    m_renameField->setFocus(Qt::OtherFocusReason);
}

void OrvaneScrivEditorWidget::closeRenameField()
{
    // Makes the call harmless when no field is open, which startRename() and openRenameField()
    // rely on.
    if (!m_renameField)
        return;
    // The member is emptied and the filter removed before hide(), because hiding moves the focus
    // and can lead back into this widget; a nested call then finds no field. Deletion is deferred
    // because commitRename() gets here from inside the field's own returnPressed signal.
    QLineEdit* field = std::exchange(m_renameField, nullptr);
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    if (m_control)
        m_control->setFocus(Qt::OtherFocusReason);
}

void OrvaneScrivEditorWidget::commitRename()
{
    if (!m_renameField)
        return;
    // The text must be read before closeRenameField() drops the field.
    const QString newName = m_renameField->text().trimmed();
    closeRenameField();
    const RenameTarget target = m_renameTarget;
    // The file or its text changed under the field: the place is no longer
    // the one the name was asked for.
    if (!m_controller || m_canonicalPath != target.path || m_controller->document().version() != target.version) {
        showEditorNotice(u"The file changed; rename again"_s);
        return;
    }
    // An empty or unchanged name ends the rename without a notice or a request.
    if (newName.isEmpty() || newName == target.name)
        return;
    GuardedScope::start(runRename(target.path, target.line, target.character, newName));
}

// The strings are taken by value because the coroutine goes on after commitRename() has returned
// and its local target is gone.
QCoro::Task<void> OrvaneScrivEditorWidget::runRename(QString path, int line, int character, QString newName)
{
    const std::shared_ptr<LspConfig> client = m_controller ? m_controller->language().lspConfig() : nullptr;
    if (!client)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_renaming = true;
    QVariantMap edit;
    // Empty means no failure so far. Each later step runs only while it is empty, and the one
    // notice at the end shows whatever it holds.
    QString failure;
    try {
        auto renaming = client->rename(path, line, character, newName);
        edit = co_await renaming;
    } catch (const std::exception& error) {
        failure = u"Rename failed: "_s + ErrorText::of(error);
    }
    // The exception path comes through here too, so the flag and the notice are reached only with
    // a living widget.
    if (!alive)
        co_return;
    if (failure.isEmpty() && lspWorkspaceEditUris(edit).isEmpty())
        failure = QString::fromUtf8(nothingToRenameText);
    if (failure.isEmpty()) {
        auto applying = applyRenameEdit(edit);
        failure = co_await applying;
        if (!alive)
            co_return;
    }
    m_renaming = false;
    if (!failure.isEmpty())
        showEditorNotice(failure);
}

// Returns the message to show, or an empty string on success.
QCoro::Task<QString> OrvaneScrivEditorWidget::applyRenameEdit(QVariantMap edit)
{
    const std::optional<QString> root = projectRootCanonical();
    ControllerIdeSession* session = sessionIfCreated();
    const QString ownUri = m_canonicalPath ? lspFileUri(*m_canonicalPath) : QString();
    struct FileChange {
        QString absolute;
        QString relative;
        QString text;
    };
    bool touchesOwnFile = false;
    QList<FileChange> changes;
    // Every file is read and edited before any is written: one that cannot
    // be changed leaves all as they were.
    for (const QString& uri : lspWorkspaceEditUris(edit)) {
        // The file open in this editor is changed through its controller at the end, not on disk,
        // so it is neither read nor written here.
        if (!ownUri.isEmpty() && lspWorkspaceEditTargetsFile(uri, ownUri)) {
            touchesOwnFile = true;
            continue;
        }
        const std::optional<QString> absolute = IdeSymbolNavigationHelper::absolutePathFromLspUri(uri);
        const QString canonical = absolute ? lspCanonicalFilePath(*absolute) : QString();
        // The added slash makes the prefix a whole folder: with the root `/work/app`, a file in
        // `/work/app2` is refused. A missing root or an unusable URI refuses the rename as well.
        if (!absolute || !root || !canonical.startsWith(*root + u'/'))
            co_return u"Rename stopped: it would change %1, which is outside the project. Nothing was changed."_s.arg(
                absolute.value_or(uri));
        // One more than the root's length skips the slash: `/work/app` has 9 characters, so
        // `/work/app/src/a.cpp` becomes `src/a.cpp`.
        FileChange change{canonical, canonical.mid(root->size() + 1), {}};
        // Unsaved edits of another tab are the user's: the rename does not
        // write under them.
        if (session && session->isPathDirty(change.relative))
            co_return u"Rename stopped: %1 has unsaved edits; save it and rename again. Nothing was changed."_s.arg(
                change.relative);
        QFile file(canonical);
        // An unopenable file and invalid UTF-8 both give no text. Lenient decoding would put
        // replacement characters in the text, and the write below would store them.
        const std::optional<QString> text =
            file.open(QIODevice::ReadOnly) ? strictUtf8(file.readAll()) : std::optional<QString>{};
        if (!text)
            co_return u"Rename stopped: %1 could not be read as text. Nothing was changed."_s.arg(change.relative);
        change.text = *text;
        change.text = lspApplyTextEdits(change.text, parseLspWorkspaceEditAction(edit, uri).edits);
        changes.append(change);
    }
    QStringList failed;
    for (const FileChange& change : changes) {
        try {
            // A failed write is noted and the loop goes on; files already written keep their new
            // text. The session is told of a write only once it has succeeded.
            AtomicFileWriter::replaceKeepingAttributes(change.absolute, change.text.toUtf8());
            if (session)
                session->notifyLocalDiskWrite(change.relative);
        } catch (const std::exception& error) {
            failed.append(change.relative + u": "_s + ErrorText::of(error));
        }
    }
    if (touchesOwnFile && m_controller) {
        // Nothing above suspends, so the token is needed only from here on.
        const LifetimeGuard::Token alive = m_lifetime.token();
        auto applying = m_controller->applyWorkspaceEdit(edit);
        co_await applying;
        if (!alive)
            co_return {};
    }
    if (!failed.isEmpty())
        co_return u"Rename could not write "_s + failed.join(u"; "_s);
    co_return {};
}
