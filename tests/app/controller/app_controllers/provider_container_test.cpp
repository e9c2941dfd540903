/*
 * Checks when ProviderContainer makes controllers, in which order it destroys them and which
 * watchers hear their changes. Small QObject controllers write their construction, and some their
 * destruction, to one shared log, so a test can compare the order of events as a list of strings.
 * The tests that read the log clear it first, because it outlives the container and the test.
 * Reads, watches and definitions go through the constexpr providers declared here, which act as
 * the keys.
 */
#include "controller/app_controllers/provider_container.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList g_log;

// Defined the way the application's providers are: before the controller type is complete.
inline constexpr ChangeNotifierProvider<class ControllerAlpha> alphaController{"alphaController"};

class ControllerAlpha : public QObject {
    Q_OBJECT
public:
    ControllerAlpha() { g_log << QStringLiteral("+alpha"); }
    ~ControllerAlpha() override { g_log << QStringLiteral("-alpha"); }
    int value = 0;
    void setValue(int v)
    {
        value = v;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

class ControllerBeta : public QObject {
    Q_OBJECT
public:
    ControllerBeta() { g_log << QStringLiteral("+beta"); }
    ~ControllerBeta() override { g_log << QStringLiteral("-beta"); }
Q_SIGNALS:
    void changed();
};

// A plain value provider's controller still notifies; watchers must not hear it.
class ControllerRelease : public QObject {
    Q_OBJECT
public:
    void touch() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// Needs a neighbour, so only a definition can make it.
class ControllerGamma : public QObject {
    Q_OBJECT
public:
    // With no default constructor, a read before define() has nothing to call and has to throw.
    explicit ControllerGamma(int seed) : value(seed) { g_log << QStringLiteral("+gamma"); }
    int value;
Q_SIGNALS:
    void changed();
};

inline constexpr ChangeNotifierProvider<ControllerBeta> betaController{"betaController"};
inline constexpr ChangeNotifierProvider<ControllerGamma> gammaController{"gammaController"};
inline constexpr ValueProvider<ControllerRelease> releaseController{"releaseController"};

} // namespace

TEST(ProviderContainer, CreatesOnFirstReadOnlyAndKeepsOneInstanceUntilDestroyed)
{
    g_log.clear();
    {
        ProviderContainer container;
        EXPECT_TRUE(g_log.isEmpty());
        EXPECT_FALSE(container.isCreated(alphaController));

        // Order of creation is the order of first reads.
        ControllerBeta& beta = container.read(betaController);
        ControllerAlpha& alpha = container.read(alphaController);
        EXPECT_EQ(g_log, (QStringList{"+beta", "+alpha"}));

        // Declared after the container, so it is destroyed first and its watch ends before the
        // controllers go.
        QObject screen;
        EXPECT_EQ(&container.read(alphaController), &alpha);
        EXPECT_EQ(&container.watch(alphaController, &screen, [] {}), &alpha);
        EXPECT_EQ(&container.read(betaController), &beta);
        EXPECT_EQ(g_log.size(), 2);
    }
    // Destruction runs backwards: beta was made first and goes last, so a controller outlives
    // those made after it.
    EXPECT_EQ(g_log, (QStringList{"+beta", "+alpha", "-alpha", "-beta"}));
}

TEST(ProviderContainer, WatchFollowsNotifierProvidersUntilContextGoesAndNeverValueProviders)
{
    ProviderContainer container;
    int alphaRebuilds = 0;
    int releaseRebuilds = 0;
    auto screen = std::make_unique<QObject>();
    container.watch(alphaController, screen.get(), [&] { ++alphaRebuilds; });
    container.watch(releaseController, screen.get(), [&] { ++releaseRebuilds; });

    container.read(alphaController).setValue(5);
    container.read(releaseController).touch();
    EXPECT_EQ(alphaRebuilds, 1);
    EXPECT_EQ(releaseRebuilds, 0);

    // The screen closes; the controller keeps its state for the next screen.
    screen.reset();
    // The counter would reach 2 here if the connection had outlived the screen that was its
    // context.
    container.read(alphaController).setValue(6);
    EXPECT_EQ(alphaRebuilds, 1);
    QObject reopened;
    EXPECT_EQ(container.watch(alphaController, &reopened, [] {}).value, 6);
}

TEST(ProviderContainer, MakesAControllerAsItsDefinitionSaysOnItsFirstRead)
{
    g_log.clear();
    ProviderContainer container;
    try {
        container.read(gammaController);
        // Reached only when read() returns; ADD_FAILURE records the failure without leaving the
        // test.
        ADD_FAILURE() << "made without a definition";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("gammaController"), std::string::npos) << error.what();
    }

    int made = 0;
    // The failed read above must leave no entry behind, or this later definition would not take
    // effect.
    container.define(gammaController, [&] {
        ++made;
        return std::make_unique<ControllerGamma>(7);
    });
    EXPECT_EQ(made, 0) << "nothing is made up front";
    EXPECT_EQ(container.read(gammaController).value, 7);
    EXPECT_EQ(container.read(gammaController).value, 7);
    EXPECT_EQ(made, 1);

    // A definition takes the place of the default constructor too.
    container.define(betaController, [] {
        g_log << QStringLiteral("defined beta");
        return std::make_unique<ControllerBeta>();
    });
    container.read(betaController);
    // The factory's own entry stands before +beta, which shows that the factory made the
    // controller. Two good reads of gamma left one +gamma, and the read that threw left nothing.
    EXPECT_EQ(g_log, (QStringList{"+gamma", "defined beta", "+beta"}));
}

#include "provider_container_test.moc"
