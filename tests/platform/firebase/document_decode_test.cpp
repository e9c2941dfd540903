// A stored document reads back exactly as QDataStream reads its bytes: every
// kind, the null and empty forms, nesting, kinds read only through the stream,
// and damaged bytes.

#include "firebase/common/value_codec.h"

#include <QDateTime>
#include <QPoint>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace orvane::platform::firebase::store;

// Equal kinds, null flags and values, and for texts their null-ness too.
void expectSame(const QVariant& a, const QVariant& b, const QString& where)
{
    ASSERT_EQ(a.typeId(), b.typeId()) << qPrintable(where);
    EXPECT_EQ(a.isNull(), b.isNull()) << qPrintable(where);
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        ASSERT_EQ(x.keys(), y.keys()) << qPrintable(where);
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            EXPECT_EQ(it.key().isNull(), y.find(it.key()).key().isNull());
            expectSame(it.value(), y.value(it.key()), where + "." + it.key());
        }
    } else if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        ASSERT_EQ(x.size(), y.size()) << qPrintable(where);
        for (qsizetype i = 0; i < x.size(); ++i)
            expectSame(x.at(i), y.at(i), where + QStringLiteral("[%1]").arg(i));
    } else if (a.typeId() == QMetaType::QString) {
        EXPECT_EQ(a.toString(), b.toString()) << qPrintable(where);
        EXPECT_EQ(a.toString().isNull(), b.toString().isNull()) << qPrintable(where);
    } else if (a.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(a.toDateTime(), b.toDateTime()) << qPrintable(where);
        EXPECT_EQ(a.toDateTime().timeSpec(), b.toDateTime().timeSpec()) << qPrintable(where);
        EXPECT_EQ(a.toDateTime().offsetFromUtc(), b.toDateTime().offsetFromUtc()) << qPrintable(where);
    } else if (a.typeId() == QMetaType::Double) {
        EXPECT_EQ(std::memcmp(a.constData(), b.constData(), sizeof(double)), 0) << qPrintable(where);
    } else if (a.metaType().isEqualityComparable()) {
        EXPECT_TRUE(QVariant::compare(a, b) == QPartialOrdering::Equivalent || a == b) << qPrintable(where);
    }
}

TEST(DocumentDecode, ReadsAsTheStreamReads)
{
    const QDateTime utc(QDate(2026, 3, 29), QTime(1, 30, 5, 7), Qt::UTC);
    const std::nullptr_t none = nullptr;
    QVariantMap deep{{"leaf", 1}};
    for (int i = 0; i < 70; ++i)
        deep = QVariantMap{{"d", deep}};
    const QVariantMap documents[] = {
        {},
        {{"flag", true}, {"off", false}, {"int", -7}, {"long", qlonglong(1) << 60}, {"double", -0.0},
         {"nan", std::nan("")}, {"big", 1.5e300}, {"text", QStringLiteral("é€ \U0001F600 text")},
         {"empty", QString(QLatin1String(""))}, {"nullText", QString()}, {"at", utc},
         {"midnight", QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)}},
        {{"list", QVariantList{1, "a", QVariantList{}, QVariantMap{{"k", QVariantList{true}}}}},
         {"map", QVariantMap{{"", 0}, {"nested", QVariantMap{{"x", 1.25}}}}}, {"emptyList", QVariantList{}}},
        // Kinds the stream alone reads (and the rest of the document with them).
        {{"invalid", QVariant()}, {"null", QVariant::fromValue(nullptr)},
         {"madeNull", QVariant(QMetaType(QMetaType::Nullptr), nullptr)},
         {"copiedNull", QVariant(QMetaType(QMetaType::Nullptr), &none)}, {"text", "after nulls"}},
        {{"bytes", QByteArray("\0\1\2", 3)}, {"emptyBytes", QByteArray("")}, {"nullBytes", QByteArray()},
         {"local", QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::LocalTime)},
         {"offset", QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600)},
         {"invalidTime", QDateTime()}, {"unsigned", 7u}, {"float", 1.5f}, {"point", QPoint(1, 2)},
         {"url", QUrl("https://example.org/a")}, {"nullString", QVariant(QMetaType(QMetaType::QString), nullptr)}},
        deep,
    };
    int index = 0;
    for (const QVariantMap& document : documents) {
        SCOPED_TRACE(index++);
        const QByteArray bytes = encodeDocument(document);
        const auto expected = decodeDocumentByStream(bytes);
        ASSERT_TRUE(expected.has_value());
        // Twice: the second read meets the names the first one left behind.
        for (int pass = 0; pass < 2; ++pass) {
            const auto decoded = decodeDocument(bytes);
            ASSERT_TRUE(decoded.has_value());
            expectSame(QVariant(*decoded), QVariant(*expected), QStringLiteral("document"));
        }
    }
}

// Short texts equal to ones read lately are shared with them: documents
// read one after another, where the texts repeat, change by one unit, change
// length, turn empty or null, or move to another place, each still read as
// the stream reads them, and so do many distinct texts in turn.
TEST(DocumentDecode, TextsRepeatedFromDocumentToDocumentReadAsTheStreamReads)
{
    const QString long40(40, QLatin1Char('x'));
    const QVariantMap sequence[] = {
        {{"a", "s1"}, {"b", QVariantList{"u1", "everyone"}}, {"c", "title one"}},
        {{"a", "s1"}, {"b", QVariantList{"u1", "everyone"}}, {"c", "title one"}},
        {{"a", "s2"}, {"b", QVariantList{"u1", "everyonf"}}, {"c", "title"}},
        {{"a", "s2x"}, {"b", QVariantList{"everyone", "u1"}}, {"c", "title one"}},
        {{"a", QString(QLatin1String(""))}, {"b", QVariantList{QString(), "u1"}}, {"c", long40}},
        {{"a", "s1"}, {"b", QVariantList{"u1"}}, {"c", long40}},
        {{"a", QStringLiteral("é€\U0001F600")}, {"b", QVariantList{"u1", "u1", "u1"}}, {"c", "u1"}},
        {{"a", QStringLiteral("é€\U0001F600")}, {"b", QVariantMap{{"u1", "u1"}}}, {"c", QString()}},
        {{"a", 7}, {"b", QVariantList{"u1", "everyone"}}, {"c", "title one"}},
    };
    std::vector<QVariantMap> documents(std::begin(sequence), std::end(sequence));
    for (int i = 0; i < 600; ++i)
        documents.push_back({{"a", QStringLiteral("s%1").arg(i % 300)}, {"b", QString(i % 32, QChar(u'a' + i % 26))}});
    std::vector<QByteArray> encoded;
    for (const QVariantMap& document : documents)
        encoded.push_back(encodeDocument(document));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            SCOPED_TRACE(i);
            const auto expected = decodeDocumentByStream(encoded[i]);
            const auto decoded = decodeDocument(encoded[i]);
            ASSERT_TRUE(expected.has_value());
            ASSERT_TRUE(decoded.has_value());
            expectSame(QVariant(*decoded), QVariant(*expected), QStringLiteral("document"));
            EXPECT_EQ(*decoded, documents[i]);
        }
    }
    // A text read out and changed leaves the next read of it whole.
    auto first = decodeDocument(encoded[0]);
    ASSERT_TRUE(first.has_value());
    QString changed = first->value("a").toString();
    changed[0] = QLatin1Char('z');
    (*first)["a"] = changed;
    const auto again = decodeDocument(encoded[1]);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->value("a").toString(), QStringLiteral("s1"));
}

TEST(DocumentDecode, DamagedBytesFailAsTheStreamFails)
{
    const QVariantMap document{{"text", QStringLiteral("some text")}, {"n", 3},
                               {"list", QVariantList{"a", QVariantMap{{"at", QDateTime::fromMSecsSinceEpoch(5, Qt::UTC)}}}}};
    const QByteArray bytes = encodeDocument(document);
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QByteArray truncated = bytes.left(cut);
        const auto expected = decodeDocumentByStream(truncated);
        const auto decoded = decodeDocument(truncated);
        ASSERT_EQ(decoded.has_value(), expected.has_value());
        if (decoded)
            expectSame(QVariant(*decoded), QVariant(*expected), QStringLiteral("document"));
    }
    // Counts far beyond the bytes, and a text of an odd byte length.
    QByteArray huge = bytes;
    huge[0] = char(0x7f);
    EXPECT_FALSE(decodeDocument(huge).has_value());
    QByteArray odd = bytes;
    odd[7] = char(odd[7] | 1); // the first key's byte length
    EXPECT_EQ(decodeDocument(odd).has_value(), decodeDocumentByStream(odd).has_value());
}

} // namespace
