#pragma once
// Strings that share one allocation. A work-log row holds a few short texts
// (a label, its target, its query); a reply of thousands of rows spent most
// of its parse allocating and freeing them one by one. Here the texts of one
// row are written into one buffer, each followed by a null character as every
// string's text is, and each string handed out is a slice of that buffer
// holding a reference to it: the buffer goes with the last of its strings.
// A slice is an ordinary string to its readers; changing one copies it first
// while another slice shares the buffer, as with any shared string, and a
// slice left alone in the buffer may grow into the room after it, which no
// one else then reads.
//
// Keep a packer to the texts of one row (or one small group of rows that go
// together): a slice keeps the whole buffer alive.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <optional>

class AiPackedStrings {
public:
    // Room for `length` characters of text in all, the null after each string
    // not counted, over at most `count` strings. Writing more than that still
    // gives the right strings, each the ordinary way, past the room.
    AiPackedStrings(qsizetype length, qsizetype count)
    {
        // No room at all: every string is made the ordinary way.
        if (length + count <= 0)
            return;
        m_buffer = QString(length + count, Qt::Uninitialized);
        m_start = reinterpret_cast<char16_t*>(m_buffer.data());
        m_at = m_start;
        m_end = m_start + m_buffer.size();
    }

    AiPackedStrings(const AiPackedStrings&) = delete;
    AiPackedStrings& operator=(const AiPackedStrings&) = delete;

    ~AiPackedStrings()
    {
        // The references taken ahead and not handed out. The buffer's own
        // one is still held here, so this never frees it.
        if (m_reserved > 0)
            m_buffer.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(m_reserved);
    }

    // Whether a string of `length` more characters (and its null) still fits
    // in the room.
    bool fits(qsizetype length) const { return !m_spilled && m_end - m_at >= length + 1; }

    // `text` as a string: what text.toString() gives (an empty text gives
    // the same empty string, without the buffer).
    QString add(QStringView text)
    {
        if (text.isEmpty())
            return text.toString();
        append(text);
        return take();
    }

    // The string being written: appended to until take() hands it out.
    void append(QStringView text)
    {
        const qsizetype n = text.size();
        if (m_spilled || m_end - m_at < n + 1) {
            spill();
            m_spill += text;
            return;
        }
        std::memcpy(m_at, text.utf16(), size_t(n) * sizeof(char16_t));
        m_at += n;
    }

    void append(char16_t c) { append(QStringView(&c, 1)); }

    // The characters appended since the last take(), as they stand.
    QStringView pending() const
    {
        return m_spilled ? QStringView(m_spill) : QStringView(m_start, m_at - m_start);
    }

    // The characters appended since the last take(); a null string for none.
    QString take()
    {
        if (m_spilled) {
            m_spilled = false;
            m_at = m_start;
            QString out = std::move(m_spill);
            m_spill = QString();
            return out;
        }
        const qsizetype n = m_at - m_start;
        if (n == 0)
            return QString();
        *m_at = u'\0';
        QString::DataPointer& buffer = m_buffer.data_ptr();
        // Each slice holds a reference to the buffer, taken a few at a time.
        if (m_reserved == 0) {
            buffer.d_ptr()->ref_.fetchAndAddRelaxed(referencesAhead);
            m_reserved = referencesAhead;
        }
        --m_reserved;
        QString out(QString::DataPointer(buffer.d_ptr(), m_start, n));
        m_start = m_at + 1;
        m_at = m_start;
        return out;
    }

private:
    // The string being written no longer fits: it goes on in a string of
    // its own.
    void spill()
    {
        if (m_spilled)
            return;
        m_spilled = true;
        m_spill = QString(reinterpret_cast<const QChar*>(m_start), m_at - m_start);
    }

    static constexpr int referencesAhead = 16;

    QString m_buffer;
    int m_reserved = 0;          // references to the buffer taken for slices still to come
    char16_t* m_start = nullptr; // where the string being written starts
    char16_t* m_at = nullptr;    // where its next character goes
    char16_t* m_end = nullptr;   // past the room, the final null not counted
    bool m_spilled = false;
    QString m_spill;
};

// The room of the packers of a run of rows: a few lines' worth, kept a little
// under 512 characters so that a buffer (two bytes a character, its nulls and
// its header) stays below the allocator's large-chunk size of 1 KB. A request
// of that size first sweeps every small chunk freed so far together, and a
// parse frees many.
constexpr qsizetype aiPackedRunRoom = 480;

// Packers one after another for the strings of a run of rows that go together
// (the rows of one block): each packer holds at most `room` characters (more
// only for a single larger row), so a row kept long after the others, as
// the rows of a block that grows while it streams are, keeps little else
// alive.
class AiPackedStringRun {
public:
    explicit AiPackedStringRun(qsizetype room)
        : m_room(room)
    {
    }

    // A packer with room for `count` more strings of `length` characters in
    // all.
    AiPackedStrings& room(qsizetype length, qsizetype count)
    {
        if (!m_packer || !m_packer->fits(length + count - 1))
            m_packer.emplace(std::max(length, m_room), count);
        return *m_packer;
    }

private:
    qsizetype m_room;
    std::optional<AiPackedStrings> m_packer;
};
