// Start of the editor core and the shared warm-up.

#include "kernels/text_store/editor_core_bridge.h"
#include "services/scrivel/custom_icons.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "services/runtime/scrivel_bootstrap_helper.h"
#include "services/ide/scrivel_editor_warmup_helper.h"

#include "support/coro_test.h"
#include "support/start_task.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One call of the error hook, kept in argument order. The hook's fourth string is dropped, so
// these tests cannot check it.
struct Report {
    QString code;
    QString place;
    QString text;
};

// A core start the test completes, and an error log that records.
class EditorStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both helpers are used through static calls, so a start or a filled cache left by an
        // earlier test would change what this one sees.
        ScrivelBootstrapHelper::resetForTesting();
        ScrivelEditorWarmupHelper::resetForTesting();
        // This loader ends at once, so a warm-up in these tests waits only for the core promise.
        ScrivelEditorWarmupHelper::setFontLoaderForTesting([]() -> QCoro::Task<void> { co_return; });
        // The first hook stands in for the core start: it counts the call and returns a future
        // that stays open until finish(). Each attempt gets its own promise, because a finished
        // one cannot be used for a retry.
        ScrivelBootstrapHelper::setHooks({[this] {
                                              ++initCalls;
                                              promise = std::make_shared<QPromise<void>>();
                                              promise->start();
                                              return promise->future();
                                          },
                                          [this](QString code, QString place, QString text,
                                                 QString) -> QCoro::Task<void> {
                                              reports.append({code, place, text});
                                              co_return;
                                          }});
    }
    void TearDown() override
    {
        // The hooks from SetUp hold a pointer to this fixture, so the helpers are reset while it
        // is still alive.
        ScrivelBootstrapHelper::resetForTesting();
        ScrivelEditorWarmupHelper::resetForTesting();
    }
    // Ends the pending core start, as a success when no error is given. A start must have been
    // requested first, since the promise is null until the hook has run.
    void finish(std::exception_ptr error = nullptr)
    {
        // The exception has to be set before finish(): a finished promise ignores it, and the
        // start would then look successful.
        if (error)
            promise->setException(error);
        promise->finish();
        // Waiting coroutines resume through queued events, and one resumption can queue the next,
        // so several rounds are run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    int initCalls = 0;
    std::shared_ptr<QPromise<void>> promise;
    QList<Report> reports;
};

} // namespace

TEST_F(EditorStartupTest, CallersShareOneAttemptAndAlreadyInitialisedCountsAsSuccess)
{
    // Both calls are made while the start is still open. Each handle holds an empty optional until
    // its task ends, which is why has_value() is asserted before the double dereference.
    const auto first = startTask(ScrivelBootstrapHelper::ensureInitialized());
    const auto second = startTask(ScrivelBootstrapHelper::ensureInitialized());
    EXPECT_EQ(initCalls, 1);
    finish(std::make_exception_ptr(EditorCoreAlreadyInitializedError()));
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_TRUE(**first);
    EXPECT_TRUE(**second);
    EXPECT_TRUE(ScrivelBootstrapHelper::isInitialized());
    EXPECT_TRUE(reports.isEmpty());
    // Once up, the bridge is not touched again.
    EXPECT_TRUE(runTask(ScrivelBootstrapHelper::ensureInitialized()));
    EXPECT_EQ(initCalls, 1);
}

// A failed start ends with false instead of an exception for the caller, and it is not remembered
// as final: the next call starts again.
TEST_F(EditorStartupTest, AFailureIsReportedWith44993AndRetriedNextTime)
{
    const auto failed = startTask(ScrivelBootstrapHelper::ensureInitialized());
    finish(std::make_exception_ptr(std::runtime_error("core library missing at /opt/x")));
    ASSERT_TRUE(failed->has_value());
    EXPECT_FALSE(**failed);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].code, QStringLiteral("44993"));
    EXPECT_EQ(reports[0].place, QStringLiteral("ScrivelBootstrapHelper.EditorCoreBridge.init"));
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("core library missing at /opt/x")));
    EXPECT_EQ(ScrivelBootstrapHelper::lastError().value_or(QString()), reports[0].text);

    // The hook runs a second time and replaces the promise, so the finish() below completes the
    // retry, not the failed attempt. Its success also clears the stored error.
    const auto retried = startTask(ScrivelBootstrapHelper::ensureInitialized());
    EXPECT_EQ(initCalls, 2);
    finish();
    // value_or(false) turns a task that has not ended into a test failure instead of reading an
    // empty optional.
    EXPECT_TRUE(retried->value_or(false));
    EXPECT_FALSE(ScrivelBootstrapHelper::lastError().has_value());
}

TEST_F(EditorStartupTest, WarmupIsSharedAndFillsTheCaches)
{
    const auto& palette = CodeEditorThemes::byId(CodeEditorThemeId::tokyoNight);
    const auto first = startTask(ScrivelEditorWarmupHelper::warmup());
    const auto second = startTask(ScrivelEditorWarmupHelper::warmup());
    EXPECT_EQ(ScrivelEditorWarmupHelper::runsStarted(), 1);
    // The run has started but the core is still pending, so nothing may be cached yet.
    EXPECT_FALSE(ScrivelEditorWarmupHelper::editorThemeIfCached(palette.id));
    finish();
    EXPECT_TRUE(*first && *second);
    ASSERT_TRUE(ScrivelEditorWarmupHelper::editorThemeIfCached(palette.id));
    EXPECT_EQ(*ScrivelEditorWarmupHelper::editorThemeIfCached(palette.id),
              ScrivEditorThemeMapper::buildEditorTheme(palette));
    EXPECT_EQ(ScrivelEditorWarmupHelper::textStyleIfCached(palette.id)->color, palette.foreground);
}

TEST_F(EditorStartupTest, WarmupSkipsTheCachesWhenTheCoreFailsAndSurvivesAFontFailure)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and appears when the task is awaited, not at the
    // call.
    ScrivelEditorWarmupHelper::setFontLoaderForTesting(
        []() -> QCoro::Task<void> { throw std::runtime_error("font file unreadable"); co_return; });
    const auto failed = startTask(ScrivelEditorWarmupHelper::warmup());
    finish(std::make_exception_ptr(std::runtime_error("no core")));
    // This shows that the warm-up ended, not that the core came up: neither failure reaches the
    // caller.
    EXPECT_TRUE(*failed);
    EXPECT_FALSE(ScrivelEditorWarmupHelper::editorThemeIfCached(CodeEditorThemeId::orvane));
    // The theme mapper then builds on demand.
    const auto& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    EXPECT_EQ(ScrivEditorThemeMapper::editorTheme(palette), ScrivEditorThemeMapper::buildEditorTheme(palette));

    // A new run (after a reset) with a working core fills the caches even
    // though the font load fails.
    ScrivelEditorWarmupHelper::resetForTesting();
    ScrivelEditorWarmupHelper::setFontLoaderForTesting(
        []() -> QCoro::Task<void> { throw std::runtime_error("font file unreadable"); co_return; });
    // Only the warm-up helper was reset. The core start failed before, so this run asks for a new
    // one, and finish() completes it without an error.
    const auto second = startTask(ScrivelEditorWarmupHelper::warmup());
    finish();
    EXPECT_TRUE(*second);
    EXPECT_TRUE(ScrivelEditorWarmupHelper::editorThemeIfCached(CodeEditorThemeId::orvane));
}

TEST(CustomIconsTest, RegistersEveryFamilyInOrderAndStopsAtAMissingAsset)
{
    CustomIcons::resetForTesting();
    runTask(CustomIcons::loadAllCustomFonts());
    for (const auto& [family, asset] : CustomIcons::table())
        EXPECT_TRUE(CustomIcons::icon(family).value_or(QByteArray()).startsWith("<svg")) << family.toStdString();

    // Without this reset the icons of the first load would still be there, and the checks after
    // the failure would prove nothing.
    CustomIcons::resetForTesting();
    QStringList asked;
    CustomIcons::setAssetReaderForTesting([&](const QString& path) -> std::optional<QByteArray> {
        asked.append(path);
        if (path.endsWith(QLatin1String("struct.svg")))
            return std::nullopt;
        return QByteArray("<svg/>");
    });
    EXPECT_THROW(runTask(CustomIcons::loadAllCustomFonts()), std::runtime_error);
    // The missing file is the fourth one asked for. Three reads succeed, the fourth throws, and
    // nothing after it is read. Class was registered before that point and stays; Event was not
    // reached.
    EXPECT_EQ(asked.size(), 4);
    EXPECT_EQ(asked.front(), QStringLiteral("packages/scrivel/assets/icons/method.svg"));
    EXPECT_TRUE(CustomIcons::icon(QStringLiteral("Class")).has_value());
    EXPECT_FALSE(CustomIcons::icon(QStringLiteral("Event")).has_value());
    // The reader refers to the local list, so the reset comes before that list goes out of scope.
    CustomIcons::resetForTesting();
}
