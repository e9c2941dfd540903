#pragma once
// One text as it was at a moment, immutable and cheap to pass around: a copy
// of the editor's rope (sharing its nodes, so taking one costs O(log n) and no
// scalar is copied) or an ordinary string. Copies share one state, and may go
// to any thread.
//
// The string is assembled on first request, once per snapshot however many
// copies ask (a worker that writes the text to disk assembles it for every
// later reader on the UI thread too). Comparing two snapshots of one rope
// reads only the parts in which they differ; comparing with a string reads
// the string's length first and the text only when the lengths agree.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace scrivel_native {
class ScalarRope;
} // namespace scrivel_native

class TextSnapshot {
public:
    TextSnapshot(); // the empty text
    // The string itself, shared, not copied.
    TextSnapshot(const QString& text); // NOLINT(google-explicit-constructor): a string is a snapshot of itself
    TextSnapshot(QString&& text); // NOLINT(google-explicit-constructor)
    TextSnapshot(const char* text) : TextSnapshot(QString::fromUtf8(text)) {} // NOLINT
    static TextSnapshot ofRope(const scrivel_native::ScalarRope& rope);
    // The string of a snapshot that may be absent.
    static std::optional<QString> stringOf(const std::optional<TextSnapshot>& text)
    {
        return text ? std::optional<QString>(text->toString()) : std::nullopt;
    }

    bool isEmpty() const;
    // UTF-16 units, as QString::size() counts them. A rope counts its wide
    // leaves for it: O(number of leaves), once per snapshot.
    qsizetype size() const;
    // The whole text, assembled once per snapshot (thread-safe).
    QString toString() const;
    // Whether toString() costs no more than a reference count.
    bool holdsString() const;
    // The rope a snapshot of one reads from, for a reader that takes its
    // nodes as they are (none for a snapshot of a string).
    const scrivel_native::ScalarRope* rope() const;

    // Snapshots that share their state (copies of one another).
    bool isSameSnapshot(const TextSnapshot& other) const { return m_state == other.m_state; }

    friend bool operator==(const TextSnapshot& a, const TextSnapshot& b) { return a.sameText(b); }
    friend bool operator==(const TextSnapshot& a, const QString& b) { return a.sameText(QStringView(b)); }
    friend bool operator==(const QString& a, const TextSnapshot& b) { return b.sameText(QStringView(a)); }
    friend bool operator==(const TextSnapshot& a, const char* b) { return a == QString::fromUtf8(b); }

private:
    struct State;
    explicit TextSnapshot(std::shared_ptr<State> state);
    bool sameText(const TextSnapshot& other) const;
    bool sameText(QStringView other) const;

    std::shared_ptr<State> m_state;
};
