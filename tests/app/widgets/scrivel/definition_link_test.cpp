// Definition links: which text is a navigable target in each language, the
// underline while the navigation modifier is held, and the click that syncs
// the document before it hands the offset to the host.

#include "render_fixture.h"

#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/styling.h"
#include "support/scrivel_language_fakes.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <coroutine>

namespace {

// A text with "|" marking the offset asked about; the expected target is
// the text between "[" and "]" (both marks removed), or none without them.
struct LinkCase {
    const char* name;
    const char* language;
    const char* text;
};

// at stays -1 when the text holds no "|", and target stays empty without "]", so a case without
// brackets expects no link.
struct Marked {
    QString text;
    qint64 at = -1;
    std::optional<TextRange> target;
};

// Counts only the characters it keeps, so a mark takes the offset of the character after it.
// "co|nst [Foo]" becomes "const Foo" with at 2 and target 6 to 9, the end being exclusive. "[" has
// to come before its "]", since the range is built when "]" is reached.
Marked unmark(const QString& marked)
{
    Marked result;
    qint64 offset = 0;
    qint64 targetStart = -1;
    for (QChar c : marked) {
        if (c == QLatin1Char('|')) {
            result.at = offset;
        } else if (c == QLatin1Char('[')) {
            targetStart = offset;
        } else if (c == QLatin1Char(']')) {
            result.target = TextRange{ScalarOffset(targetStart), ScalarOffset(offset)};
        } else {
            result.text.append(c);
            ++offset;
        }
    }
    return result;
}

TEST(DefinitionLinkRules, TargetsFollowEachLanguagesRules)
{
    // Neighbouring rows differ in one condition. 'react' after from is no target but inside
    // require() it is; "#" opens a YAML comment after a space or at a line start but not after a
    // letter; and a pointer on const gets the constructor name that follows, not const itself.
    const LinkCase cases[] = {
        {"dart import keyword", "dart", "im|port 'package:app/main.dart';"},
        {"dart import uri without quotes", "dart", "import '[package:app/m|ain.dart]';"},
        {"dart relative import", "dart", "import '[../wid|gets.dart]' as w;"},
        {"dart as keyword", "dart", "import 'a.dart' a|s w;"},
        {"dart part of", "dart", "part o|f 'lib.dart';"},
        {"dart package string anywhere", "dart", "final u = '[package:a/|b.dart]';"},
        {"dart ordinary string", "dart", "print('hel|lo');"},
        {"dart const constructor", "dart", "return co|nst [Foo]();"},
        {"dart const name", "dart", "return const [Fo|o]();"},
        {"dart word", "dart", "final x = [comp|ute](1);"},
        {"line comment", "dart", "x(); // see comp|ute"},
        {"block comment", "dart", "/* a\n comp|ute */ x();"},
        {"slashes inside a string", "dart", "f('http://x'); [comp|ute]();"},
        {"ts relative module", "typescript", "import { a } from '[./ut|il]';"},
        {"ts scoped package", "typescript", "import x from '[@scope/p|kg]';"},
        {"ts bare package", "typescript", "import React from 're|act';"},
        {"ts from keyword", "typescript", "import React fr|om 'react';"},
        {"ts bare package in require", "typescript", "const r = require('[re|act]');"},
        {"ts template string", "typescript", "const s = `./no|t`;"},
        {"css import", "css", "@import '[the|me.css]';"},
        {"css url elsewhere", "css", "a { b: 'x|y'; }"},
        {"yaml hash after space", "yaml", "key: value # comm|ent"},
        {"yaml hash after letter", "yaml", "key: [val|ue]#tag"},
        {"yaml hash at line start", "yaml", "# comm|ent"},
    };
    for (const LinkCase& c : cases) {
        const Marked marked = unmark(QString::fromUtf8(c.text));
        const ScrivelDefinitionLinkRules rules(marked.text, QString::fromUtf8(c.language), QString());
        // Both sides are optionals, so a case without brackets passes only if the rules return no
        // range.
        EXPECT_EQ(rules.linkRangeAtOffset(marked.at), marked.target) << c.name;
    }

    // The path decides when the server names no language; offsets outside
    // the text are no target.
    const ScrivelDefinitionLinkRules byPath(QStringLiteral("// x\ny"), QString(), QStringLiteral("lib/a.DART"));
    // The extension is matched without regard to case. In this text offset 3 is the x inside the
    // comment and offset 5 is the y on the next line, the last character, whose range is 5 to 6.
    EXPECT_TRUE(byPath.isDartLanguage());
    EXPECT_TRUE(byPath.isOffsetInComment(3));
    EXPECT_FALSE(byPath.linkRangeAtOffset(-1));
    EXPECT_FALSE(byPath.linkRangeAtOffset(99));
    EXPECT_EQ(byPath.linkRangeAtOffset(5), (TextRange{ScalarOffset(5), ScalarOffset(6)}));
}

TEST(DefinitionLinkRules, EscapedQuotesDoNotEndAString)
{
    // The scanned text is f('it\'s // no', compute);. If the escaped quote closed the string, the
    // slashes would start a comment and compute would stop being a target.
    const Marked marked = unmark(QStringLiteral("f('it\\'s // no', [comp|ute]);"));
    const ScrivelDefinitionLinkRules rules(marked.text, QStringLiteral("dart"), QString());
    EXPECT_EQ(rules.linkRangeAtOffset(marked.at), marked.target);
    EXPECT_EQ(rules.documentHighlightQueryOffset(0), 0);
}

class DefinitionLinkFixture : public RenderFixture {
protected:
    // The image is thrown away. Painting matters because it records the link bars that the tests
    // read back through lastDefinitionLinkBars().
    void paint()
    {
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // Turns a text offset into a point in the viewport. The caret's x starts at the text, so the
    // gutter and left padding are added, and 2 more pixels move the point off the character's
    // edge. The scroll position is taken off y, and half a line height centres it in the row.
    QPointF pointAt(qint64 offset)
    {
        const CaretInfo caret = internals().getCaretInfoAtOffset(offset);
        return QPointF(CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft + caret.offset.x() + 2,
            caret.offset.y() - verticalPosition.pixels() + renderer->lineHeight() / 2);
    }
    void hover(qint64 offset, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        const QPointF at = pointAt(offset);
        renderer->handleEvent(QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, modifiers));
    }
    // The button state follows Qt: the press lists the left button as held, the release no longer
    // does.
    void click(qint64 offset, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        const QPointF at = pointAt(offset);
        renderer->handleEvent(QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, modifiers));
        renderer->handleEvent(QMouseEvent(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, modifiers));
    }
    // Requests are recorded in handled rather than opening anything, so a test can check which
    // offsets reached the host and when.
    void openDart(const QString& text)
    {
        open(text);
        renderer->setLanguageId(QStringLiteral("dart"));
        DefinitionLinkStyle style;
        style.color = 0xFF4FC1FFu;
        renderer->setDefinitionLinkStyle(style);
        controller->language().setGoToDefinitionHandler([this](ScalarOffset offset, QPointF) { handled.append(offset.value()); });
        // The box learns the document version from its first notification.
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
    }
    // gates is destroyed before the base class that owns the controller, so the pointer to it must
    // be withdrawn here or the controller would briefly hold a dangling one.
    ~DefinitionLinkFixture() override { controller->language().setGates(nullptr); }
    QList<qint64> handled;
    FakeLanguageGates gates;
};

TEST_F(DefinitionLinkFixture, TheModifierUnderlinesTheTargetAndLettingGoRemovesIt)
{
    openDart(QStringLiteral("import 'package:a/b.dart';\nfinal v = compute(1);"));
    // "final v = " is 10 characters long and "compute" 7, hence the range from word to word + 7
    // below.
    const qint64 word = (controller->document().getLineStartOffset(1) + 10).value(); // "compute"
    hover(word, Qt::NoModifier);
    EXPECT_FALSE(internals().definitionLinkRange());

    hover(word);
    ASSERT_EQ(internals().definitionLinkRange(), (TextRange{ScalarOffset(word), ScalarOffset(word + 7)}));
    EXPECT_EQ(renderer->cursor(), Qt::PointingHandCursor);
    paint();
    ASSERT_EQ(internals().lastDefinitionLinkBars().size(), 1);
    const QRectF bar = internals().lastDefinitionLinkBars().first();
    EXPECT_DOUBLE_EQ(bar.height(), 2) << "thickness 2";
    // pointAt() adds 2 pixels to the glyph's left edge, so they come off again before the bar's
    // own pixel is taken.
    EXPECT_NEAR(bar.left(), pointAt(word).x() - 2 - 1, 0.01) << "one pixel left of the glyphs";

    // Letting go of the key, then pressing it again without moving.
    renderer->notifiers()->hoverNotifier.setValue(HoverAnchor{});
    renderer->onDefinitionNavigationModifierChanged(false);
    EXPECT_FALSE(internals().definitionLinkRange());
    EXPECT_FALSE(renderer->notifiers()->hoverNotifier.value()) << "the hover popup closes";
    // No mouse event comes in between, so the range can only come from the pointer position the
    // renderer remembered.
    renderer->onDefinitionNavigationModifierChanged(true);
    EXPECT_EQ(internals().definitionLinkRange(), (TextRange{ScalarOffset(word), ScalarOffset(word + 7)}));

    // An edit moves what the link covers: it goes.
    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), QStringLiteral("x"));
    EXPECT_FALSE(internals().definitionLinkRange());

    // Not ready: no link on hover.
    gates.definitionLinks = false;
    controller->language().setGates(&gates);
    // The inserted "x" moved the word one to the right, so the pointer is on a valid target and
    // the closed gate alone keeps the link away.
    hover(word + 1);
    EXPECT_FALSE(internals().definitionLinkRange());
}

TEST_F(DefinitionLinkFixture, TheLinkBarShiftsWithColourChipsBeforeIt)
{
    openDart(QStringLiteral("final c = Color(0xFF00FF00); final d = compute;"));
    const qint64 word = 39; // "compute"
    hover(word);
    paint();
    ASSERT_EQ(internals().lastDefinitionLinkBars().size(), 1);
    const QRectF plain = internals().lastDefinitionLinkBars().first();

    controller->language().setDocumentColors({DocumentColor{0, 16, 26, 0xFF00FF00u}});
    // The pointer has not moved: the same link is painted again, now with a chip for the literal
    // at 16 to 26. The chip sits before the word, so the bar moves by one chip width and keeps its
    // own width.
    paint();
    ASSERT_EQ(internals().lastDefinitionLinkBars().size(), 1);
    EXPECT_NEAR(internals().lastDefinitionLinkBars().first().left() - plain.left(), internals().colorChipWidth(), 0.01);
    EXPECT_NEAR(internals().lastDefinitionLinkBars().first().width(), plain.width(), 0.01);
}

// A document sync the test lets finish.
struct HeldSync {
    bool released = false;
    std::coroutine_handle<> waiter;
};
// The awaiter may be copied by the task's promise: it shares the state.
struct HeldSyncAwaiter {
    std::shared_ptr<HeldSync> state;
    bool await_ready() const { return state->released; }
    // Keeps the suspended coroutine's handle so that the test decides when it goes on.
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const {}
};

TEST_F(DefinitionLinkFixture, AClickSyncsFirstAndASecondClickVoidsTheFirst)
{
    openDart(QStringLiteral("final v = const Foo();\nfinal w = compute(v);"));
    QList<std::shared_ptr<HeldSync>> syncs;
    // A call adds one entry and then suspends, so the index in syncs is the order in which the
    // clicks started their syncs.
    internals().setDocumentSync([&syncs]() -> QCoro::Task<void> {
        auto held = std::make_shared<HeldSync>();
        syncs.append(held);
        HeldSyncAwaiter awaiter{held};
        co_await awaiter;
    });
    // The handle is taken out before resuming, so it can't be resumed twice. The sync at this
    // index must already be waiting, as resuming an empty handle is undefined.
    const auto finish = [&syncs](int index) {
        syncs[index]->released = true;
        std::exchange(syncs[index]->waiter, {}).resume();
    };

    click(11); // on "const": the request is for the start of "Foo"
    ASSERT_EQ(syncs.size(), 1);
    EXPECT_TRUE(handled.isEmpty()) << "nothing before the sync completes";
    EXPECT_TRUE(controller->view().viewportHeld());
    // 12 characters into the line lies inside "compute", which starts at 10. The handler gets this
    // clicked offset as it is, unlike the click on const, which is moved to 16.
    const qint64 compute = (controller->document().getLineStartOffset(1) + 12).value();
    click(compute);
    ASSERT_EQ(syncs.size(), 2);
    finish(0);
    EXPECT_TRUE(handled.isEmpty()) << "the first click was voided";
    finish(1);
    EXPECT_EQ(handled, (QList<qint64>{compute}));

    handled.clear();
    click(11);
    finish(2);
    EXPECT_EQ(handled, (QList<qint64>{16}));

    // No target under the pointer: the click places the caret.
    advance(1000);
    click(8);
    // Offset 8 is the "=" sign. The count is still 3, so this click started no sync.
    EXPECT_EQ(syncs.size(), 3);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(8)));

    // Not ready for hover, the click still navigates.
    gates.definitionLinks = false;
    controller->language().setGates(&gates);
    handled.clear();
    click(compute);
    finish(3);
    EXPECT_EQ(handled, (QList<qint64>{compute}));
}

} // namespace
