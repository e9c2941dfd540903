#pragma once
// One named, persistent key-value container: all keys in memory, kept as one
// JSON object in "<folder>/<name>.json". A change is visible to readers at once
// and reaches the disk in the background: one write at a time per container,
// each write taking the whole latest content (changes made while a write runs
// are coalesced into the next one), atomically (temporary file, flush, rename).
//
// A closed container (not opened yet, or its file could not be read) never
// throws: reads give null, changes are refused through their failure handler.
// UI thread only; failure handlers run on the UI thread.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

class QByteArray;

class KeyValueContainer {
public:
    // Replaces the file at `path` with `bytes`, atomically; throws on failure.
    // Runs on a background thread.
    using Writer = std::function<void(const QString& path, const QByteArray& bytes)>;
    // Told why a change could not be stored or written to disk.
    using FailureHandler = std::function<void(const std::exception_ptr& error)>;

    explicit KeyValueContainer(QString name);
    // Waits for the pending writes.
    ~KeyValueContainer();
    KeyValueContainer(const KeyValueContainer&) = delete;
    KeyValueContainer& operator=(const KeyValueContainer&) = delete;

    const QString& name() const;
    bool isOpen() const;

    // Loads the container's file from `folder` (a missing file is an empty
    // container) and binds it; later writes go through `writer` (the atomic file
    // writer when empty). Throws when the file cannot be read or is not a JSON
    // object; the container then stays closed and the file untouched.
    void open(const QString& folder, Writer writer = {});

    // The stored value, or null (an invalid QVariant) when the key is absent,
    // holds null, or the container is closed.
    QVariant read(const QString& key) const;
    QStringList keys() const;

    // Stores the value (JSON-compatible: null, bool, number, text, list, map).
    // A value without a JSON form, a closed container, or a failed disk write
    // calls `onFailure` (at once for the first two); without a handler the
    // failure is printed.
    void write(const QString& key, const QVariant& value, FailureHandler onFailure = {});
    // Removes the key; no effect (and no disk write) when it is absent.
    void remove(const QString& key, FailureHandler onFailure = {});

    // Writes what is pending now and waits until it is on disk (at quit; tests).
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
