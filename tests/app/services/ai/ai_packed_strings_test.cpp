// Strings that share one allocation: each must behave as the plain copy it
// stands for, whatever is done to it or to the others afterwards.

#include "services/ai/core/ai_packed_strings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(AiPackedStringsTest, SlicesEqualThePlainCopiesAndEndInANull)
{
    const QString source = QStringLiteral("Grepped CardWidget in lib \u2014 x");
    const QStringView texts[] = {QStringView(source), QStringView(source).sliced(8, 10), QStringView(source).first(1),
                                 QStringView(source).sliced(22, 3)};
    qsizetype length = 0;
    for (const QStringView text : texts)
        length += text.size();
    AiPackedStrings packed(length, std::size(texts));
    QStringList slices;
    for (const QStringView text : texts)
        slices.append(packed.add(text));
    for (qsizetype i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slices.at(i), texts[i].toString());
        EXPECT_EQ(slices.at(i).size(), texts[i].size());
        EXPECT_FALSE(slices.at(i).isNull());
        // What a reader of the raw characters relies on.
        EXPECT_EQ(slices.at(i).utf16()[slices.at(i).size()], u'\0');
    }
}

TEST(AiPackedStringsTest, EmptyAndNullTextsKeepWhatACopyGives)
{
    AiPackedStrings packed(4, 3);
    const QString nullText = packed.add(QStringView());
    const QString emptyText = packed.add(QStringView(u"abc").first(0));
    EXPECT_TRUE(nullText.isNull());
    EXPECT_FALSE(emptyText.isNull());
    EXPECT_TRUE(emptyText.isEmpty());
    EXPECT_EQ(emptyText.isNull(), QStringView(u"abc").first(0).toString().isNull());
    // Nothing appended: a null string, and the buffer still usable after.
    EXPECT_TRUE(packed.take().isNull());
    EXPECT_EQ(packed.add(u"abcd"), QStringLiteral("abcd"));
}

TEST(AiPackedStringsTest, ChangingOneSliceLeavesTheOthers)
{
    std::optional<QString> first;
    QString second;
    QString third;
    {
        AiPackedStrings packed(9, 3);
        first = packed.add(u"one");
        second = packed.add(u"two");
        third = packed.add(u"six");
    }
    // Grows while the others share the buffer: copied first.
    second += QStringLiteral("-and-more");
    second[0] = u'T';
    EXPECT_EQ(*first, QStringLiteral("one"));
    EXPECT_EQ(second, QStringLiteral("Two-and-more"));
    EXPECT_EQ(third, QStringLiteral("six"));
    // Alone in the buffer, a slice grows over the room after it.
    first.reset();
    third += QStringLiteral("teen");
    third.prepend(u'>');
    EXPECT_EQ(third, QStringLiteral(">sixteen"));
    EXPECT_EQ(third.utf16()[third.size()], u'\0');
    QString copy = third;
    copy.append(u'!');
    EXPECT_EQ(third, QStringLiteral(">sixteen"));
    EXPECT_EQ(copy, QStringLiteral(">sixteen!"));
}

TEST(AiPackedStringsTest, TextsPastTheRoomAreStillWhole)
{
    // Room for less than is written: the strings past it are made the
    // ordinary way, and those before keep their text.
    AiPackedStrings packed(6, 2);
    const QString a = packed.add(u"abc");
    packed.append(u"de");
    packed.append(u"fghij");
    packed.append(u'k');
    const QString b = packed.take();
    const QString c = packed.add(u"lmnopqrstu");
    packed.append(u"v");
    const QString d = packed.take();
    EXPECT_EQ(a, QStringLiteral("abc"));
    EXPECT_EQ(b, QStringLiteral("defghijk"));
    EXPECT_EQ(c, QStringLiteral("lmnopqrstu"));
    EXPECT_EQ(d, QStringLiteral("v"));
    for (const QString& text : {a, b, c, d})
        EXPECT_EQ(text.utf16()[text.size()], u'\0');
    // No room at all (a preview whose lines were all left out, say).
    AiPackedStrings none(0, 0);
    EXPECT_TRUE(none.take().isNull());
    EXPECT_EQ(none.add(u"xy"), QStringLiteral("xy"));
    none.append(u'z');
    EXPECT_EQ(none.take(), QStringLiteral("z"));
}

} // namespace

namespace {

TEST(AiPackedStringsTest, ARunStartsAFreshBufferWhenTheRoomIsUsedUp)
{
    // Rows of two strings each over a run with room for about two rows, one
    // row larger than the room: every string keeps its own text, and the
    // strings of one row never straddle two buffers.
    AiPackedStringRun run(12);
    const QStringList labels = {QStringLiteral("Read a.dart"), QStringLiteral("Grepped x in lib"), QString(40, u'w'),
                                QStringLiteral("ab"), QStringLiteral("c")};
    QList<std::pair<QString, QString>> rows;
    for (const QString& label : labels) {
        const QString target = label.right(2);
        AiPackedStrings& texts = run.room(label.size() + target.size(), 2);
        QString first = texts.add(label);
        rows.append({std::move(first), texts.add(target)});
    }
    for (qsizetype i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i).first, labels.at(i));
        EXPECT_EQ(rows.at(i).second, labels.at(i).right(2));
        EXPECT_EQ(rows.at(i).second.utf16()[rows.at(i).second.size()], u'\0');
        // The target follows its label in the same buffer.
        EXPECT_EQ(rows.at(i).first.constData() + rows.at(i).first.size() + 1, rows.at(i).second.constData());
    }
}

} // namespace

namespace {

TEST(AiPackedStringsTest, EachSliceHoldsOneReferenceOnceThePackerIsGone)
{
    // More slices than the references the packer takes at a time: the
    // buffer is held by exactly the slices left, and by none once they go.
    QStringList slices;
    {
        AiPackedStrings packed(200, 40);
        for (int i = 0; i < 40; ++i)
            slices.append(packed.add(QString::number(i)));
    }
    const auto references = [&] { return slices.first().data_ptr().d_ptr()->ref_.loadRelaxed(); };
    EXPECT_EQ(references(), 40);
    while (slices.size() > 1)
        slices.removeLast();
    EXPECT_EQ(references(), 1);
    EXPECT_TRUE(slices.constFirst().isDetached());
    EXPECT_EQ(slices.constFirst(), QStringLiteral("0"));
}

} // namespace
