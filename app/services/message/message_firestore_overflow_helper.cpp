// Cuts a chat message into a primary document and overflow documents within the budget, and joins them on read.
#include "services/message/message_firestore_overflow_helper.h"

#include "model/account/user_map_readers.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

const QString fieldContent = QStringLiteral("content");
const QString fieldFileBaselines = QStringLiteral("fileBaselines");
const QString fieldFragments = AppConstant::fieldFileBaselineFragments;
const QString fieldContentPart = AppConstant::fieldContentPart;
const QString fieldNext = AppConstant::fieldOverflowNextPartId;
const QString fieldIsOverflowPart = AppConstant::fieldIsOverflowPart;
const QString fieldParent = AppConstant::fieldParentMessageId;
const QString fieldIndex = QStringLiteral("index");
const QString fieldTotal = QStringLiteral("total");
const QString fieldText = QStringLiteral("text");
const QString fieldPath = QStringLiteral("path");

constexpr const char* shellExceeds = "MessageFirestoreOverflowHelper: message shell exceeds doc budget";
constexpr const char* chunkExceeds = "MessageFirestoreOverflowHelper: single overflow chunk exceeds doc budget";

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Encoded JSON bytes of the UTF-16 unit at `i` (and its pair); `step` is set
// to the number of units consumed.
qint64 unitBytes(const QChar* data, qsizetype size, qsizetype i, int& step)
{
    // The order of the tests matters: quote and backslash lie below 0x80 and would otherwise count
    // as one plain byte.
    const char16_t c = data[i].unicode();
    step = 1;
    if (c == u'"' || c == u'\\')
        return 2;
    if (c < 0x20)
        return (c == u'\b' || c == u'\f' || c == u'\n' || c == u'\r' || c == u'\t') ? 2 : 6;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    // A pair is consumed as one character of four UTF-8 bytes. The `i + 1 < size` test keeps a
    // high surrogate at the end of the text from reading past it.
    if (isHighSurrogate(c) && i + 1 < size && isLowSurrogate(data[i + 1].unicode())) {
        step = 2;
        return 4;
    }
    if (isHighSurrogate(c) || isLowSurrogate(c))
        return 6; // a lone surrogate is written as an escape
    return 3;
}

// Counts UTF-8 bytes after JSON escaping, without the quotes. For the three characters a, " and é
// that is 1 + 2 + 2 = 5, and `stringBytes` makes it 7.
qint64 escapedBytes(const QString& text)
{
    qint64 bytes = 0;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        int step = 1;
        bytes += unitBytes(data, size, i, step);
        i += step;
    }
    return bytes;
}

qint64 stringBytes(const QString& text)
{
    return 2 + escapedBytes(text);
}

// Key with its quotes, a colon, then the value: "index":3 is 7 + 1 + 1 = 9 bytes. The comma
// between entries is left to the caller, because the first entry has none.
qint64 entryBytes(const QString& key, qint64 valueBytes)
{
    return stringBytes(key) + 1 + valueBytes;
}

// A document under construction with its encoded size kept up to date, so a
// fit test costs the size of what changes, not of the whole document.
class SizedDoc {
public:
    SizedDoc() = default;
    // Remembers the size of each value, so that replacing or removing a field later needs no new
    // walk through its old value.
    explicit SizedDoc(const QVariantMap& map) : m_map(map)
    {
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            m_valueBytes.insert(it.key(), MessageFirestoreOverflowHelper::estimateValueBytes(it.value()));
        m_bytes = MessageFirestoreOverflowHelper::estimateDocBytes(map);
    }

    qint64 bytes() const { return m_bytes; }
    const QVariantMap& map() const { return m_map; }
    bool contains(const QString& key) const { return m_map.contains(key); }

    // The size the document would have with `key` set to a value of `valueBytes`.
    qint64 bytesWith(const QString& key, qint64 valueBytes) const
    {
        // A held key changes only by its value, while a new one also brings its key, colon and,
        // unless it is the first, a comma. {"a":1} is 7 bytes; adding "b":2 gives 7 + 5 + 1 = 13.
        const auto old = m_valueBytes.constFind(key);
        if (old != m_valueBytes.cend())
            return m_bytes - *old + valueBytes;
        return m_bytes + entryBytes(key, valueBytes) + (m_map.isEmpty() ? 0 : 1);
    }
    // `valueBytes` is taken as given and must be the encoded size of `value`; a wrong number would
    // shift every later fit test on this document. The total is worked out before the insert,
    // while the old size is still known.
    void set(const QString& key, const QVariant& value, qint64 valueBytes)
    {
        m_bytes = bytesWith(key, valueBytes);
        m_map.insert(key, value);
        m_valueBytes.insert(key, valueBytes);
    }
    void remove(const QString& key)
    {
        const auto old = m_valueBytes.constFind(key);
        if (old == m_valueBytes.cend())
            return;
        // Reads the map's size before the key leaves it: a comma goes too unless this was the only
        // entry. An absent key changes nothing.
        m_bytes -= entryBytes(key, *old) + (m_map.size() > 1 ? 1 : 0);
        m_valueBytes.remove(key);
        m_map.remove(key);
    }
    qint64 valueBytes(const QString& key) const { return m_valueBytes.value(key, -1); }

    // Sizes of the nested "fileBaselines" map and "fragments" list after
    // adding one entry or element.
    qint64 baselinesBytesWith(const QString& path, qint64 textBytes) const
    {
        // Gives the size of the nested map alone, which the caller then passes to `bytesWith`. A
        // missing map counts as 2, its empty braces. `textBytes` includes the quotes of the text.
        const QVariantMap current = m_map.value(fieldFileBaselines).toMap();
        const qint64 now = m_valueBytes.value(fieldFileBaselines, 2);
        // A path that is already there is replaced, so its old entry is taken off and the number
        // of commas stays.
        if (current.contains(path))
            return now - (stringBytes(path) + 1 + stringBytes(current.value(path).toString())) +
                   entryBytes(path, textBytes);
        return now + entryBytes(path, textBytes) + (current.isEmpty() ? 0 : 1);
    }
    qint64 fragmentsBytesWith(qint64 elementBytes) const
    {
        // Starts from 2 for the brackets of a list not there yet. Adding elements of 50 and 60
        // bytes gives 52, then 52 + 60 + 1 = 113.
        const qint64 now = m_valueBytes.value(fieldFragments, 2);
        const bool empty = m_map.value(fieldFragments).toList().isEmpty();
        return now + elementBytes + (empty ? 0 : 1);
    }
    // `nestedBytes` must come from `baselinesBytesWith` for the same path and text, asked before
    // this call; asked afterwards, it would measure a replacement. `addFragment` pairs with
    // `fragmentsBytesWith` in the same way.
    void addBaseline(const QString& path, const QString& text, qint64 nestedBytes)
    {
        QVariantMap baselines = m_map.value(fieldFileBaselines).toMap();
        baselines.insert(path, text);
        set(fieldFileBaselines, baselines, nestedBytes);
    }
    void addFragment(const QVariantMap& fragment, qint64 nestedBytes)
    {
        QVariantList fragments = m_map.value(fieldFragments).toList();
        fragments.append(fragment);
        set(fieldFragments, fragments, nestedBytes);
    }

private:
    QVariantMap m_map;
    QHash<QString, qint64> m_valueBytes;
    // An empty document is already two bytes, its braces.
    qint64 m_bytes = 2;
};

// Packs one message in one `build` call; the closed documents pile up in `m_docs`, so a packer
// isn't meant for a second run. At most one overflow document is open at a time, and it gets its
// id only when it is closed.
class MessageDocPacker {
public:
    // The primary links to document 0, so its link size is known exactly. An overflow document's
    // successor isn't numbered yet while it is filled, so a seven-digit number is assumed. The
    // leading 1 is the comma before the link.
    explicit MessageDocPacker(const MessageModel& message)
        : m_message(message),
          // Room for the link each document gets at the end, so a document
          // filled to the budget during packing still takes its link.
          m_primaryReserve(
              1 + entryBytes(fieldNext, stringBytes(MessageFirestoreOverflowHelper::overflowIdFor(message.uid, 0)))),
          m_overflowReserve(1 + entryBytes(fieldNext, stringBytes(MessageFirestoreOverflowHelper::overflowIdFor(
                                                              message.uid, 9999999))))
    {
    }

    MessageFirestoreSavePlan build()
    {
        QVariantMap shell = m_message.toMap(MessageModel::Form::store);
        // These fields describe a split. Values left from an earlier one would point to the wrong
        // documents, so they go before the size is taken and are set anew where needed.
        for (const QString& key : {fieldParent, fieldFragments, fieldContentPart, fieldNext})
            shell.remove(key);
        shell.insert(fieldIsOverflowPart, false);
        const SizedDoc whole(shell);
        // Tested without the link reserve, as a message stored whole gets no link.
        if (whole.bytes() <= MessageFirestoreOverflowHelper::maxDocBytes)
            return MessageFirestoreSavePlan{shell, {}, std::nullopt};

        // From here the primary holds just the other fields. Content is packed before the
        // baselines and so has first claim on the free room.
        m_primary = whole;
        m_primary.remove(fieldContent);
        m_primary.remove(fieldFileBaselines);
        packContent();
        for (auto it = m_message.fileBaselines.cbegin(); it != m_message.fileBaselines.cend(); ++it)
            packBaseline(it.key(), it.value());
        // The last open document joins `m_docs` only here, so this must come before the links are
        // made.
        closeOpen();

        // Links each document to the one after it, and the last gets none, which ends the chain:
        // for uid m1, m1_ov0 names m1_ov1. The sizes aren't tested again because packing kept the
        // reserve free.
        for (int i = 0; i + 1 < m_docs.size(); ++i)
            m_docs[i].data.insert(fieldNext, m_docs[i + 1].id);
        std::optional<QString> first;
        if (!m_docs.isEmpty()) {
            first = m_docs.first().id;
            m_primary.set(fieldNext, *first, stringBytes(*first));
        }
        // When the other fields alone are too large, packing merely moves content and baselines to
        // overflow documents and doesn't notice. This test catches that case; nothing else on the
        // primary can be moved.
        if (m_primary.bytes() > MessageFirestoreOverflowHelper::maxDocBytes)
            throw MessageFirestoreOverflowError(shellExceeds);
        return MessageFirestoreSavePlan{m_primary.map(), m_docs, first};
    }

private:
    bool fits(qint64 bytes) const { return bytes + m_primaryReserve <= MessageFirestoreOverflowHelper::maxDocBytes; }
    bool overflowFits(qint64 bytes) const
    {
        return bytes + m_overflowReserve <= MessageFirestoreOverflowHelper::maxDocBytes;
    }

    void packContent()
    {
        const QString& content = m_message.content;
        if (content.isEmpty()) {
            // 2 is the size of the empty string's quotes.
            if (fits(m_primary.bytesWith(fieldContent, 2)))
                m_primary.set(fieldContent, QString(), 2);
            return;
        }
        const QStringList pieces = MessageFirestoreOverflowHelper::splitText(content);
        const int total = int(pieces.size());
        for (int i = 0; i < total; ++i) {
            const qint64 textBytes = stringBytes(pieces.at(i));
            // Only piece 0 may stay on the primary, as plain content without an index, because
            // `mergeFromMaps` reads that field as part 0. With three pieces, the parts that follow
            // carry index 1 and 2 and total 3. If piece 0 doesn't fit, the primary has no content
            // field and the parts start at 0.
            if (i == 0 && fits(m_primary.bytesWith(fieldContent, textBytes))) {
                m_primary.set(fieldContent, pieces.at(i), textBytes);
                continue;
            }
            const QVariantMap part = {{fieldIndex, i}, {fieldTotal, total}, {fieldText, pieces.at(i)}};
            addContentPart(part, MessageFirestoreOverflowHelper::estimateValueBytes(part));
        }
    }

    void packBaseline(const QString& path, const QString& text)
    {
        // Two steps of measuring: the nested map with this entry, then the primary with that map.
        // A baseline that fits stays whole, and only the others are cut.
        const qint64 nested = m_primary.baselinesBytesWith(path, stringBytes(text));
        if (fits(m_primary.bytesWith(fieldFileBaselines, nested))) {
            m_primary.addBaseline(path, text, nested);
            return;
        }
        // An empty text still yields one empty piece, so its path isn't lost when the entry
        // doesn't fit on the primary.
        const QStringList pieces = MessageFirestoreOverflowHelper::splitText(text);
        const int total = int(pieces.size());
        for (int i = 0; i < total; ++i) {
            const QVariantMap fragment = {
                {fieldPath, path}, {fieldIndex, i}, {fieldTotal, total}, {fieldText, pieces.at(i)}};
            const qint64 fragmentBytes = MessageFirestoreOverflowHelper::estimateValueBytes(fragment);
            const qint64 onPrimary = m_primary.fragmentsBytesWith(fragmentBytes);
            // The primary is tried again for every piece. A short last piece may therefore land
            // there after earlier ones went to overflow, and it is the index, not the place, that
            // restores the order.
            if (fits(m_primary.bytesWith(fieldFragments, onPrimary)))
                m_primary.addFragment(fragment, onPrimary);
            else
                addFragmentToOverflow(fragment, fragmentBytes);
        }
    }

    void addContentPart(const QVariantMap& part, qint64 partBytes)
    {
        // One content part per overflow document.
        if (m_open && m_open->contains(fieldContentPart))
            closeOpen();
        if (m_open && overflowFits(m_open->bytesWith(fieldContentPart, partBytes))) {
            m_open->set(fieldContentPart, part, partBytes);
            return;
        }
        closeOpen();
        startOpen();
        m_open->set(fieldContentPart, part, partBytes);
        // This document holds the part and the shell fields alone, so opening another one couldn't
        // help, and the save plan is given up with an exception.
        if (!overflowFits(m_open->bytes()))
            throw MessageFirestoreOverflowError(chunkExceeds);
    }

    void addFragmentToOverflow(const QVariantMap& fragment, qint64 fragmentBytes)
    {
        // Content is packed first, so the open document may be the one with the last content part;
        // fragments fill the room left in it before a new document is started.
        if (m_open) {
            const qint64 nested = m_open->fragmentsBytesWith(fragmentBytes);
            if (overflowFits(m_open->bytesWith(fieldFragments, nested))) {
                m_open->addFragment(fragment, nested);
                return;
            }
        }
        closeOpen();
        startOpen();
        m_open->addFragment(fragment, m_open->fragmentsBytesWith(fragmentBytes));
        if (!overflowFits(m_open->bytes()))
            throw MessageFirestoreOverflowError(chunkExceeds);
    }

    void startOpen()
    {
        // Every overflow document repeats the message's project, chat and creation time and names
        // its parent, so each can be matched to its message without the chain.
        const QVariantMap shell = {{fieldIsOverflowPart, true},
                                   {fieldParent, m_message.uid},
                                   {QStringLiteral("projectId"), m_message.projectId},
                                   {QStringLiteral("chatId"), m_message.chatId},
                                   {QStringLiteral("createdAt"), m_message.createdAt.toUTC()}};
        m_open.emplace(shell);
    }

    void closeOpen()
    {
        // Harmless when nothing is open, so callers needn't ask first.
        if (!m_open)
            return;
        // The number of documents closed so far is the new id's index, so ids run from 0 without
        // gaps and match the positions in `m_docs`.
        m_docs.append(MessageFirestoreOverflowDoc{
            MessageFirestoreOverflowHelper::overflowIdFor(m_message.uid, int(m_docs.size())), m_open->map()});
        m_open.reset();
    }

    // A reference, not a copy: the message must outlive the packer.
    const MessageModel& m_message;
    const qint64 m_primaryReserve;
    const qint64 m_overflowReserve;
    SizedDoc m_primary;
    std::optional<SizedDoc> m_open;
    QList<MessageFirestoreOverflowDoc> m_docs;
};

QString textForm(const QVariant& value)
{
    return UserMapReaders::isNull(value) ? QString() : value.toString();
}

} // namespace

qint64 MessageFirestoreOverflowHelper::estimateValueBytes(const QVariant& value)
{
    // Null is tested before the type, since a typed but null value would otherwise be counted by
    // its type; 4 is the length of null.
    if (UserMapReaders::isNull(value))
        return 4;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 4 : 5;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        // Counts the digits and a minus sign: -12 is 3 bytes.
        return QString::number(value.toLongLong()).size();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QString::number(value.toULongLong()).size();
    case QMetaType::Double:
    case QMetaType::Float:
        // The JSON library itself writes the number, because the length of a double's text can't
        // be told from its value: 1.0 takes 3 bytes.
        return qint64(nlohmann::json(value.toDouble()).dump().size());
    case QMetaType::QString:
        return stringBytes(value.toString());
    case QMetaType::QDateTime:
        // A time counts as its milliseconds since the epoch, a bare number without quotes.
        return QString::number(value.toDateTime().toMSecsSinceEpoch()).size();
    case QMetaType::QByteArray:
        // Base64 turns every 3 bytes, or the rest of them, into 4 characters: 4 bytes give 8, and
        // 10 with the quotes.
        return stringBytes(QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // Two brackets and a comma between neighbours: [1,2,3] is 2 + 2 + 3 = 7. The `max` keeps
        // an empty list at 2 instead of 1.
        qint64 bytes = 2 + std::max<qint64>(0, list.size() - 1);
        for (const QVariant& element : list)
            bytes += estimateValueBytes(element);
        return bytes;
    }
    case QMetaType::QVariantMap:
        return estimateDocBytes(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        qint64 bytes = 2 + std::max<qint64>(0, hash.size() - 1);
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            bytes += entryBytes(it.key(), estimateValueBytes(it.value()));
        return bytes;
    }
    default:
        // Other types are measured by their text; one that has no text form counts as an empty
        // string, 2 bytes.
        return stringBytes(value.toString());
    }
}

qint64 MessageFirestoreOverflowHelper::estimateDocBytes(const QVariantMap& map)
{
    qint64 bytes = 2 + std::max<qint64>(0, map.size() - 1);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        bytes += entryBytes(it.key(), estimateValueBytes(it.value()));
    return bytes;
}

// Fills each piece up to `pieceBytes` of escaped text, so pieces with many escapes or non-Latin
// letters hold fewer characters. Joining the pieces in order gives back the exact text.
QStringList MessageFirestoreOverflowHelper::splitText(const QString& text)
{
    QStringList pieces;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < size;) {
        int step = 1;
        const qint64 unit = unitBytes(data, size, i, step);
        // Cuts before the character that would go over. Were the limit 4, ab"cd would become ab"
        // (1 + 1 + 2) and cd. `i > start` keeps a piece from being empty, and as `i` moves by
        // whole characters, a surrogate pair is never cut in two.
        if (bytes + unit > pieceBytes && i > start) {
            pieces << text.mid(start, i - start);
            start = i;
            bytes = 0;
        }
        bytes += unit;
        i += step;
    }
    // An empty text gives one empty piece, not none, which `packBaseline` relies on.
    if (start < size || pieces.isEmpty())
        pieces << text.mid(start);
    return pieces;
}

MessageFirestoreSavePlan MessageFirestoreOverflowHelper::splitMessage(const MessageModel& message)
{
    return MessageDocPacker(message).build();
}

bool MessageFirestoreOverflowHelper::isOverflowPartMap(const QVariantMap& map)
{
    return UserMapReaders::isTrue(map.value(fieldIsOverflowPart));
}

std::optional<QString> MessageFirestoreOverflowHelper::overflowNextPartIdFromMap(const QVariantMap& map)
{
    // A missing, null or blank link is the end of the chain.
    const QString link = textForm(map.value(fieldNext)).trimmed();
    if (link.isEmpty())
        return std::nullopt;
    return link;
}

QString MessageFirestoreOverflowHelper::overflowIdFor(const QString& messageId, int index)
{
    // `isOverflowIdOf` reads this form back, with 3 as the length of the infix; change both
    // together.
    return messageId + QStringLiteral("_ov") + QString::number(index);
}

bool MessageFirestoreOverflowHelper::isOverflowIdOf(const QString& messageId, const QString& id)
{
    if (messageId.isEmpty() || !id.startsWith(messageId + QStringLiteral("_ov")))
        return false;
    // The rest must be ASCII digits alone. For m1, the id m1_ov12 matches, while m1_ov and
    // m1_ov1_ov0 don't, so a message whose own id looks like an overflow id keeps its parts apart.
    const QStringView digits = QStringView(id).mid(messageId.size() + 3);
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

MessageModel MessageFirestoreOverflowHelper::readPrimary(const QVariantMap& primary)
{
    MessageModel message = MessageModel::fromMap(primary, MessageModel::Form::store);
    // Sets the split fields by hand, so the result counts as a primary whatever the map says about
    // parts or a parent.
    message.overflowNextPartId = overflowNextPartIdFromMap(primary);
    message.isOverflowPart = false;
    message.parentMessageId.reset();
    return message;
}

MessageModel MessageFirestoreOverflowHelper::mergeFromMaps(const QList<QVariantMap>& overflowMaps,
                                                           const QVariantMap& primary)
{
    MessageModel message = readPrimary(primary);
    FileBaselines baselines = message.fileBaselines;
    std::map<qint64, QString> contentParts;
    // Enters the primary's own content as part 0, the counterpart of `packContent`. A stored part
    // with index 0 would replace it.
    if (!message.content.isEmpty())
        contentParts[0] = message.content;
    QVariantList fragments;

    // The primary is read like the others because it may hold fragments too. It goes first, so
    // where two documents hold the same path or part index, the later one wins.
    QList<QVariantMap> maps{primary};
    maps.append(overflowMaps);
    for (const QVariantMap& map : std::as_const(maps)) {
        const QVariant whole = map.value(fieldFileBaselines);
        if (whole.typeId() == QMetaType::QVariantMap) {
            const QVariantMap entries = whole.toMap();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                baselines.insert(it.key(), textForm(it.value()));
        }
        const QVariant cut = map.value(fieldFragments);
        // Fragments are only collected here, as the pieces of one file may be spread over several
        // documents.
        if (cut.typeId() == QMetaType::QVariantList)
            fragments.append(cut.toList());
        const QVariant part = map.value(fieldContentPart);
        if (part.typeId() == QMetaType::QVariantMap) {
            const QVariantMap fields = part.toMap();
            contentParts[readIntegerValue(fields.value(fieldIndex)).value_or(0)] = textForm(fields.value(fieldText));
        }
    }

    if (!fragments.isEmpty()) {
        QMap<QString, QList<QPair<qint64, QString>>> byPath;
        for (const QVariant& element : std::as_const(fragments)) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap fragment = element.toMap();
            const QString path = textForm(fragment.value(fieldPath));
            if (path.isEmpty())
                continue;
            byPath[path].append(
                {readIntegerValue(fragment.value(fieldIndex)).value_or(0), textForm(fragment.value(fieldText))});
        }
        for (auto it = byPath.begin(); it != byPath.end(); ++it) {
            // Documents may come in any order, so the index decides. Pieces with equal or missing
            // indexes keep the order in which they were read.
            std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            QString joined;
            for (const auto& piece : std::as_const(*it))
                joined += piece.second;
            // A text joined from fragments replaces a whole entry of the same path.
            baselines.insert(it.key(), joined);
        }
    }

    QString content = message.content;
    if (!contentParts.empty()) {
        content.clear();
        // The map is ordered by index, so parts 2, 0 and 1 are joined as 0, 1, 2 in whatever order
        // they were read.
        for (const auto& [index, text] : contentParts)
            content += text;
    }
    return message.copyWith({.content = content, .fileBaselines = baselines});
}
