// The document's foldable ranges: where they come from, in order of
// precedence, and the native pass over large documents.

#include "controller_fixture.h"

#include "kernels/text_store/core_runtime.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/language_session.h"
#include "support/process_wait.h"

#include <QThreadPool>

#include <future>

namespace {

std::optional<std::pair<qint64, qint64>> rangeLines(const FoldRangePtr& range)
{
    if (!range)
        return std::nullopt;
    return std::pair{range->startLine, range->endLine};
}

FoldRangePtr serverRange(qint64 start, qint64 end, bool folded = true)
{
    auto range = std::make_shared<FoldRange>(start, end);
    range->isFolded = folded;
    return range;
}

class FoldRangesTest : public ControllerFixture {
protected:
    // The text, with the table started anew as a render box starts it.
    void open(const QString& text)
    {
        controller->setText(text);
        folds().restart();
    }
    ScrivelFoldRanges& folds() { return controller->document().foldRanges(); }
    FoldingMap& table() { return ScrivelFoldRanges::Testing(folds()).table(); }
    FoldRangePtr at(qint64 line) { return folds().rangeAt(line); }
};

} // namespace

TEST_F(FoldRangesTest, PerLineRangesComeFromBracketsThenIndentationThenTags)
{
    struct Case {
        const char* name;
        const char* text;
        qint64 line;
        std::optional<std::pair<qint64, qint64>> range;
    };
    const Case cases[] = {
        {"paren and brace closed together", "run({\n  a,\n  b,\n});\nz", 0, std::pair{0, 3}},
        {"header parens close, brace later", "void f(int a) {\n  x();\n}\n", 0, std::pair{0, 2}},
        {"brackets inside strings count", "s = '{';\nt\n}", 0, std::pair{0, 2}},
        {"unmatched brace", "f {\n  a\n", 0, std::nullopt},
        {"colon block stops before blank tail", "if x:\n  a\n\n  b\n\n\nc", 0, std::pair{0, 3}},
        {"colon followed by blanks only", "if x:\n\n\n", 0, std::nullopt},
        {"colon header whose brackets close", "case f(a,\n  b):\n  c\nd", 0, std::pair{0, 1}},
        {"colon header with a bracket left open", "a = { [ :\n    b\n    c\n}\nd", 0, std::pair{0, 2}},
        {"nested tags of the same name", "<div class=\"a\">\n  <div>\n  </div>\n</div>", 0, std::pair{0, 3}},
        {"self-closing tag", "<br/>\n<p>\n", 0, std::nullopt},
        {"comment end", "<!-- note -->\nx", 0, std::nullopt},
        {"bare opening tag", "<section>\n  text\n</section>", 0, std::pair{0, 2}},
        {"plain line", "plain\n{\n}", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        open(QString::fromUtf8(c.text));
        EXPECT_EQ(rangeLines(at(c.line)), c.range) << c.name;
        EXPECT_TRUE(table().count(c.line)) << c.name << ": remembered, also when none";
    }

    // One scan stores the inner ranges it closed on the way.
    open(QStringLiteral("a {\n  b {\n    c\n  }\n}"));
    EXPECT_EQ(rangeLines(at(0)), (std::pair<qint64, qint64>{0, 4}));
    EXPECT_EQ(rangeLines(table().at(1)), (std::pair<qint64, qint64>{1, 3}));

    EXPECT_EQ(ScrivelFoldRanges::extractOpeningTagName(QStringLiteral("  <my-el x='1'>  ")), "my-el");
    EXPECT_FALSE(ScrivelFoldRanges::extractOpeningTagName(QStringLiteral("<a>text</a>")));

    // Disabled, a line computes to no range.
    open(QStringLiteral("a {\n}"));
    folds().setEnabled(false);
    EXPECT_FALSE(at(0));
}

TEST_F(FoldRangesTest, LargeDocumentsWaitForTheNativePassAndDropAStaleOne)
{
    QStringList text;
    for (int i = 0; i < 3334; ++i)
        text << QStringLiteral("f() {") << QStringLiteral("  x();") << QStringLiteral("}");
    open(text.join('\n')); // 10 002 lines
    int applied = 0;
    QObject::connect(&folds(), &ScrivelFoldRanges::passApplied, [&applied] { ++applied; });
    EXPECT_FALSE(at(0)) << "no per-line computation above 10 000 lines";
    EXPECT_FALSE(table().count(0));
    advance(299);
    drainEvents();
    EXPECT_FALSE(folds().passRunning());
    EXPECT_FALSE(table().count(0));
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return !folds().passRunning() && table().count(0); }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(rangeLines(at(0)), (std::pair<qint64, qint64>{0, 1}));
    EXPECT_EQ(rangeLines(at(9999)), (std::pair<qint64, qint64>{9999, 10000}));
    EXPECT_FALSE(at(1)) << "a line without a fold";
    advance(300);
    EXPECT_FALSE(folds().passRunning()) << "the same text is not folded again";

    // An edit while the pass runs: its answer is for another text. The core's
    // worker is held so that the pass is still running when the edit comes (a
    // worker that finished first would hand its answer over at once).
    QThreadPool& worker = scrivel_native::requireRuntime().worker();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < worker.maxThreadCount(); ++i)
        worker.start([released] { released.wait(); });
    table().clear();
    folds().runPass();
    const bool running = folds().passRunning();
    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), QStringLiteral("\n"));
    table().clear();
    release.set_value();
    ASSERT_TRUE(running);
    ASSERT_TRUE(waitUntil([&] { return !folds().passRunning(); }));
    EXPECT_TRUE(table().empty()) << "the stale answer is dropped";
    EXPECT_EQ(applied, 1);

    // With server ranges the native pass never runs.
    ScrivelLanguageSession::Testing(controller->language()).setLspFoldRanges(FoldingMap{{1, serverRange(1, 2, false)}});
    EXPECT_EQ(rangeLines(at(1)), (std::pair<qint64, qint64>{1, 2}));
    at(5);
    advance(1000);
    EXPECT_FALSE(folds().passRunning());
}
