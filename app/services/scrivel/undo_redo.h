#pragma once
// The undo history of one document. Entries are immutable and shared (a group
// holds the same entries its parts were); they carry only the changed text,
// never a copy of the document, and an inverse is made only when an undo needs
// it. The history never edits the document itself: it hands entries to one
// installed callback, which the document controller sets.
//
// Offsets and text lengths are document offsets (scalar values).

#include "services/scrivel/text_selection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class EditOperation;
using EditOperationPtr = std::shared_ptr<const EditOperation>;

class EditOperation : public std::enable_shared_from_this<EditOperation> {
public:
    enum class Kind { insert, remove, replace, compound };

    virtual ~EditOperation() = default;

    virtual Kind kind() const = 0;
    // The entry that undoes this one, stamped with the current time.
    virtual EditOperationPtr inverse() const = 0;
    // Whether `other`, recorded right after this entry, may be folded into it.
    virtual bool canMergeWith(const EditOperation& other) const;
    virtual EditOperationPtr mergeWith(const EditOperation& other) const;
    // For debugging only.
    virtual QString toString() const = 0;

    const TextSelection selectionBefore;
    const TextSelection selectionAfter;
    const QList<MultiCursor> multiCursorsBefore;
    const QList<MultiCursor> multiCursorsAfter;
    const QDateTime timestamp;

protected:
    EditOperation(TextSelection before, TextSelection after, QList<MultiCursor> cursorsBefore,
        QList<MultiCursor> cursorsAfter, QDateTime timestamp);
    // Shared by insertions and deletions: at most 500 ms between the two.
    bool withinMergeWindow(const EditOperation& other) const;
};

// `text` was inserted at `offset`.
class InsertOperation final : public EditOperation {
public:
    InsertOperation(qint64 offset, QString text, TextSelection before, TextSelection after,
        QList<MultiCursor> cursorsBefore = {}, QList<MultiCursor> cursorsAfter = {}, QDateTime timestamp = {});

    Kind kind() const override { return Kind::insert; }
    EditOperationPtr inverse() const override;
    bool canMergeWith(const EditOperation& other) const override;
    EditOperationPtr mergeWith(const EditOperation& other) const override;
    QString toString() const override;

    const qint64 offset;
    const QString text;
};

// `text`, which started at `offset`, was removed.
class DeleteOperation final : public EditOperation {
public:
    DeleteOperation(qint64 offset, QString text, TextSelection before, TextSelection after,
        QList<MultiCursor> cursorsBefore = {}, QList<MultiCursor> cursorsAfter = {}, QDateTime timestamp = {});

    Kind kind() const override { return Kind::remove; }
    EditOperationPtr inverse() const override;
    bool canMergeWith(const EditOperation& other) const override;
    EditOperationPtr mergeWith(const EditOperation& other) const override;
    QString toString() const override;

    const qint64 offset;
    const QString text;
};

// `oldText` at `offset` was replaced by `newText`.
class ReplaceOperation final : public EditOperation {
public:
    ReplaceOperation(qint64 offset, QString oldText, QString newText, TextSelection before, TextSelection after,
        QList<MultiCursor> cursorsBefore = {}, QList<MultiCursor> cursorsAfter = {});

    Kind kind() const override { return Kind::replace; }
    EditOperationPtr inverse() const override;
    QString toString() const override;

    const qint64 offset;
    const QString oldText;
    const QString newText;
};

// Several entries, in the order they were applied, undone and redone as one.
class CompoundOperation final : public EditOperation {
public:
    CompoundOperation(QList<EditOperationPtr> operations, TextSelection before, TextSelection after,
        QList<MultiCursor> cursorsBefore = {}, QList<MultiCursor> cursorsAfter = {});

    Kind kind() const override { return Kind::compound; }
    EditOperationPtr inverse() const override;
    QString toString() const override;

    const QList<EditOperationPtr> operations;
};

class UndoRedoController;

// An open group of a history; end() folds what was recorded since it opened
// into one entry. A second end() does nothing.
class CompoundOperationHandle {
public:
    CompoundOperationHandle() = default;

    void end();
    bool isOpen() const { return m_isOpen; }
    qint64 startIndex() const { return m_startIndex; }

private:
    friend class UndoRedoController;
    QPointer<UndoRedoController> m_controller;
    qint64 m_startIndex = 0;
    // The history's drop and clear counts when the group opened, so that the
    // start position follows entries the cap removes and ignores what a clear
    // removed.
    quint64 m_droppedAtOpen = 0;
    quint64 m_clearsAtOpen = 0;
    quint64 m_id = 0;
    bool m_isOpen = false;
};

class UndoRedoController : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype historyLimit = 1000;

    using ApplyEditCallback = std::function<void(const EditOperation&)>;

    explicit UndoRedoController(QObject* parent = nullptr);

    void recordEdit(EditOperationPtr entry);
    CompoundOperationHandle beginCompoundOperation();
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    void clear();
    void setApplyEditCallback(ApplyEditCallback callback);
    bool hasApplyEditCallback() const { return bool(m_applyEditCallback); }
    void dispose();
    // Puts `entry` in place of the top of the undo stack (no notification).
    void replaceTopEntry(EditOperationPtr entry);

    bool isApplying() const { return m_isApplying; }
    bool isDisposed() const { return m_isDisposed; }
    const std::deque<EditOperationPtr>& undoStack() const { return m_undoStack; }
    const std::deque<EditOperationPtr>& redoStack() const { return m_redoStack; }

Q_SIGNALS:
    void changed();

private:
    friend class CompoundOperationHandle;
    // Emits changed() unless disposed.
    void notifyChanged();
    void endGroup(CompoundOperationHandle& handle);
    // Where the group's entries start in the undo stack now (0 when a clear
    // came after it opened).
    qint64 groupStart(const CompoundOperationHandle& handle) const;
    // Whether the oldest entry may go for the cap: not when an open group
    // started there, whose entries are to become one entry at its end.
    bool mayDropOldest() const;

    std::deque<EditOperationPtr> m_undoStack;
    std::deque<EditOperationPtr> m_redoStack;
    ApplyEditCallback m_applyEditCallback;
    bool m_isApplying = false;
    bool m_mergeBarrier = false;
    bool m_isDisposed = false;
    quint64 m_droppedCount = 0;
    quint64 m_clearCount = 0;
    // The groups open now, as their handles opened them.
    QList<CompoundOperationHandle> m_openGroups;
    quint64 m_nextGroupId = 0;
};
