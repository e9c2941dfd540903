#pragma once
// The unsaved text of each file and what its save needs: the dirty paths
// (published as a new copy when they change, so views compare them by
// identity), the pending save of each path with its debounce timer, the error
// of its last failed write, the queue its writes run through one after
// another, the clean text last synced with the cloud copy, the dirty paths
// whose file also changed on disk, and what each file was on disk when the
// editor last read or wrote it (a save compares the file with it). Keys
// arrive normalised. The session runs the saves; this part keeps their state.

#include "controller/ide_session_controller/ide_session_neighbours.h"
#include "controller/ide_session_controller/ide_session_path_map.h"
#include "infra/file_system/file_fingerprint.h"
#include "kernels/text_store/text_snapshot.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class SerialQueue;

class IdeUnsavedEdits {
public:
    using Resolve = std::function<QString(const QString& path)>;

    IdeUnsavedEdits();
    ~IdeUnsavedEdits();

    // --- text -------------------------------------------------------------------
    std::optional<TextSnapshot> text(const QString& path) const { return m_texts.value(path); }
    bool hasText(const QString& path) const { return m_texts.contains(path); }
    void setText(const QString& path, const TextSnapshot& text) { m_texts.insert(path, text); }
    bool dropText(const QString& path) { return m_texts.remove(path); }

    // --- dirty paths ------------------------------------------------------------
    const QStringList& dirtyPaths() const { return m_publishedDirty; }
    bool isDirty(const QString& path) const { return m_dirty.contains(path); }
    // True when the path was not dirty yet.
    bool markDirty(const QString& path);
    void unmarkDirty(const QString& path);
    // The text of a dirty path.
    std::optional<TextSnapshot> editedText(const QString& path) const;
    // A dirty path that cloud sync would carry.
    bool hasVisibleDirtyPath() const;

    // --- pending saves ------------------------------------------------------------
    // A pending save writes the path's text when it runs, under the path the
    // file has then (a save scheduled before a rename writes the renamed file).
    void storeSave(const QString& path, IdeSaveMode mode) { m_saves.insert(path, mode); }
    std::optional<IdeSaveMode> takeSave(const QString& path) { return m_saves.take(path); }
    bool hasSave(const QString& path) const { return m_saves.contains(path); }
    bool dropSave(const QString& path) { return m_saves.remove(path); }
    bool hasPendingSaves() const { return !m_timers.isEmpty() || !m_saves.isEmpty(); }
    // The paths with a running timer, then those with only a save.
    QStringList pendingSavePaths() const;
    // (Re)starts the path's debounce timer; `due` runs when it fires.
    void startTimer(const QString& path, std::chrono::milliseconds delay, std::function<void()> due);
    void cancelTimer(const QString& path);
    // The timer fired or its save runs now: it is no longer pending.
    void forgetTimer(const QString& path) { m_timers.remove(path); }
    void cancelAllTimers();
    // No timer and no save left.
    void dropAllSaves();

    // --- errors and write queues ---------------------------------------------------
    std::optional<QString> error(const QString& path) const { return m_errors.value(path); }
    void setError(const QString& path, const QString& error) { m_errors.insert(path, error); }
    void clearError(const QString& path) { m_errors.remove(path); }
    // The queue the writes of `path` run through.
    std::shared_ptr<SerialQueue> writeQueue(const QString& path);
    // Forgets `queue` once it is idle and still the path's.
    void releaseWriteQueue(const QString& path, const std::shared_ptr<SerialQueue>& queue);

    // --- the clean text last synced with the cloud copy ---------------------------------
    std::optional<QString> cleanText(const QString& path) const { return m_cleanTexts.value(path); }
    void setCleanText(const QString& path, const QString& text) { m_cleanTexts.insert(path, text); }
    // Keeps `text` unless the path is dirty or has a clean text already.
    void rememberCleanText(const QString& path, const QString& text);
    bool matchesCleanText(const QString& path, const TextSnapshot& text) const;

    // --- dirty files that also changed on disk -------------------------------------------
    const QStringList& changedOnDiskPaths() const { return m_changedOnDisk; }
    bool isChangedOnDisk(const QString& path) const { return m_changedOnDisk.contains(path); }
    // True when the path was not marked yet.
    bool markChangedOnDisk(const QString& path);
    bool unmarkChangedOnDisk(const QString& path) { return m_changedOnDisk.removeAll(path) > 0; }

    // --- dirty paths whose edit began with no record that the file is there ---------------
    // Until the file is found there: such an edit of a file that is not there
    // is one of no file (the editor typed into a tab whose file is missing).
    void markUnconfirmed(const QString& path);
    bool isUnconfirmed(const QString& path) const { return m_unconfirmed.contains(path); }
    void confirm(const QString& path) { m_unconfirmed.removeAll(path); }

    // --- the file on disk as last read or written -----------------------------------------
    std::optional<FileFingerprint> diskFingerprint(const QString& path) const { return m_fingerprints.value(path); }
    void setDiskFingerprint(const QString& path, const FileFingerprint& fingerprint)
    {
        m_fingerprints.insert(path, fingerprint);
    }
    void dropDiskFingerprint(const QString& path) { m_fingerprints.remove(path); }

    // --- paths that moved --------------------------------------------------------------
    // Moves every key onto what `resolve` makes of it; a value already under
    // that key wins, and a moved save loses its timer. Publishes the dirty
    // paths when they changed or when `republishDirty`.
    void rekey(const Resolve& resolve, bool republishDirty);
    // After a rename: every key through `map`; a moved text overwrites one
    // already there. Pending saves, errors and changes on disk move with their
    // path; a moved save loses its timer. Publishes the dirty paths. Answers
    // the new paths of the moved saves.
    QStringList remap(const Resolve& map);

    // Forgets every text, dirty mark and change on disk; pending saves stay.
    void discardTexts();
    // Forgets everything but the write queues.
    void reset();

private:
    void publishDirty();

    IdeSessionPathMap<TextSnapshot> m_texts;
    QStringList m_dirty;
    QStringList m_publishedDirty;
    IdeSessionPathMap<IdeSaveMode> m_saves;
    IdeSessionPathMap<std::shared_ptr<AppTimer>> m_timers;
    IdeSessionPathMap<QString> m_errors;
    QHash<QString, std::shared_ptr<SerialQueue>> m_writeQueues;
    IdeSessionPathMap<QString> m_cleanTexts;
    QStringList m_changedOnDisk;
    QStringList m_unconfirmed;
    IdeSessionPathMap<FileFingerprint> m_fingerprints;
};
