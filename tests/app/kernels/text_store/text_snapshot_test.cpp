// Snapshots of the rope: they keep the text they were taken of while the rope
// goes on being edited, compare by text whatever they were made from, and
// assemble their string once, from any thread.

#include "core_test_support.h"

#include "kernels/text_store/editor_core_bridge.h"
#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"
#include "kernels/text_store/text_snapshot.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

// Enough lines for a tree several levels deep, a few of them with scalars
// that need a wider leaf (two-byte and four-byte).
QString manyLines(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("line %1 of the text").arg(i);
        if (i % 500 == 7)
            text += QStringLiteral(" \u00e9\u4e2d");
        if (i % 900 == 11)
            text += QString::fromUcs4(U"\U0001F600", 1);
        text += QLatin1Char('\n');
    }
    return text;
}

TEST(TextSnapshotTest, KeepsItsTextWhileTheRopeIsEdited)
{
    ensureEditorCoreStarted();
    const QString original = manyLines(3000);
    RopeBridge rope = RopeBridge::create(original);
    const TextSnapshot before = rope.snapshot();
    rope.insert(5, QStringLiteral("typed"));
    rope.remove(40000, 52000); // across several leaves
    rope.insert(rope.lenChars(), QStringLiteral("\u4e2d"));
    const TextSnapshot after = rope.snapshot();

    EXPECT_EQ(before.toString(), original);
    EXPECT_EQ(after.toString(), rope.getText());
    EXPECT_NE(before, after);
    EXPECT_EQ(before.size(), original.size());
    EXPECT_EQ(after.size(), rope.getText().size());

    // A snapshot with a replacement leaves the rope as it is.
    const QString edited = rope.getText();
    const TextSnapshot replaced = rope.snapshotReplacing(10, 20, QStringLiteral("x\ny"));
    EXPECT_EQ(rope.getText(), edited);
    EXPECT_EQ(replaced.toString(), edited.left(10) + QStringLiteral("x\ny") + edited.mid(20));
}

TEST(TextSnapshotTest, ComparesByTextWhateverItWasMadeOf)
{
    ensureEditorCoreStarted();
    const QString base = manyLines(3000);
    RopeBridge rope = RopeBridge::create(base);
    const TextSnapshot start = rope.snapshot();

    // Typed and taken back inside one leaf: the trees have one shape again.
    rope.insert(1000, QStringLiteral("b"));
    rope.remove(1000, 1001);
    const TextSnapshot takenBack = rope.snapshot();
    // A long paste and its removal split and join leaves: other shapes.
    rope.insert(30000, QString(5000, QLatin1Char('p')));
    rope.remove(30000, 35000);
    const TextSnapshot pastedAndRemoved = rope.snapshot();
    // The same length, one scalar different, far from the start.
    rope.remove(60000, 60001);
    rope.insert(60000, QStringLiteral("#"));
    const TextSnapshot oneChanged = rope.snapshot();
    // A four-byte scalar in place of a narrow one.
    RopeBridge wide = RopeBridge::create(base);
    wide.remove(200, 201);
    wide.insert(200, QString::fromUcs4(U"\U0001F601", 1));

    struct Case {
        const char* name;
        TextSnapshot a;
        TextSnapshot b;
        bool same;
    };
    const Case cases[] = {
        {"copies", start, start, true},
        {"typed and taken back", start, takenBack, true},
        {"pasted and removed", start, pastedAndRemoved, true},
        {"rebuilt from the same text", start, RopeBridge::create(base).snapshot(), true},
        {"one scalar changed", start, oneChanged, false},
        {"rope and its string", start, TextSnapshot(base), true},
        {"string and rope", TextSnapshot(base), takenBack, true},
        {"rope and a string one scalar off", oneChanged, TextSnapshot(base), false},
        {"a wider scalar", wide.snapshot(), TextSnapshot(base), false},
        {"wide rope and its string", wide.snapshot(), TextSnapshot(wide.getText()), true},
        {"a string one unit longer", start, TextSnapshot(base + QLatin1Char('x')), false},
        {"a string of half the length", start, TextSnapshot(base.left(base.size() / 2)), false},
        {"a string of more than twice the length", start, TextSnapshot(base + base + QLatin1Char('x')), false},
        {"empty rope and empty string", RopeBridge::create(QString()).snapshot(), TextSnapshot(), true},
        {"empty and not", TextSnapshot(), start, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.same) << c.name;
        EXPECT_EQ(c.b == c.a, c.same) << c.name;
        EXPECT_EQ(c.a == c.b.toString(), c.same) << c.name;
    }
}

TEST(TextSnapshotTest, AssemblesItsStringOnceForEveryThread)
{
    ensureEditorCoreStarted();
    const QString text = manyLines(20000);
    const TextSnapshot snapshot = RopeBridge::create(text).snapshot();
    EXPECT_FALSE(snapshot.holdsString());
    std::vector<std::future<QString>> readers;
    for (int i = 0; i < 4; ++i)
        readers.push_back(std::async(std::launch::async, [snapshot] { return snapshot.toString(); }));
    for (auto& reader : readers)
        EXPECT_EQ(reader.get(), text);
    ASSERT_TRUE(snapshot.holdsString());
    // Every reader got the one string the snapshot keeps.
    EXPECT_EQ(snapshot.toString().constData(), snapshot.toString().constData());
}

} // namespace
