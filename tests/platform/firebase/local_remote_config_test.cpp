/*
 * Exercises a remote config whose server side is a JSON file on disk. Values pass through stages:
 * setDefaults supplies fallbacks and creates the file if there is none, fetch reads the file, and
 * activate makes the fetched values the ones getValue returns. The tests edit the file between
 * these calls to show that a bad file leaves the active values alone, and that subscribers hear of
 * changes and of errors.
 */
#include "firebase/remote_config/local_remote_config.h"

#include "support/coro_test.h"
#include "support/process_wait.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace orvane::platform::firebase;

namespace {

class LocalRemoteConfigTest : public ::testing::Test {
protected:
    // The backend folder does not exist at first, and save() cannot create it, so a test has to
    // call setDefaults before its first save().
    QString path() const { return dir.filePath("backend/remote_config.json"); }

    // Saves the file the way editors do: a new file renamed over the old one.
    void save(const QByteArray& text)
    {
        QSaveFile file(path());
        // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
        // with the old file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LocalRemoteConfigTest, DefaultsCreateTheFileAndFetchedValuesWinOnceActivated)
{
    LocalRemoteConfig config(path());
    EXPECT_FALSE(config.getValue("isMaintenance").hasValue());

    runTask(config.setDefaults({{"isMaintenance", false}, {"billingMarginPercent", 35}, {"appVersionMacOS", "1.0.0"}}));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto written = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(written["isMaintenance"], false);
    EXPECT_EQ(written["billingMarginPercent"], 35);
    EXPECT_EQ(written["appVersionMacOS"], "1.0.0");
    EXPECT_EQ(config.getValue("billingMarginPercent").source, RemoteConfigValueSource::defaultValue);

    save(R"({"isMaintenance": true, "billingMarginPercent": 40, "appVersionMacOS": null, "extra": [1]})");
    runTask(config.fetch());
    EXPECT_EQ(config.getValue("isMaintenance").text, "false"); // fetched, not active yet
    EXPECT_TRUE(runTask(config.activate()));
    // activate() reports whether it changed anything: the first call applies the fetched values,
    // the second finds nothing new.
    EXPECT_FALSE(runTask(config.activate()));
    EXPECT_EQ(config.getValue("isMaintenance").text, "true");
    EXPECT_EQ(config.getValue("isMaintenance").source, RemoteConfigValueSource::remoteValue);
    EXPECT_EQ(config.getValue("billingMarginPercent").text, "40");
    EXPECT_EQ(config.getValue("appVersionMacOS").source, RemoteConfigValueSource::defaultValue); // null: no value
    // A value that is not a plain scalar comes back as its JSON text.
    EXPECT_EQ(config.getValue("extra").text, "[1]");

    // An existing file is never overwritten by defaults.
    runTask(config.setDefaults({{"isMaintenance", false}}));
    EXPECT_FALSE(runTask(config.fetchAndActivate()));
    EXPECT_EQ(config.getValue("isMaintenance").text, "true");
}

TEST_F(LocalRemoteConfigTest, AMalformedFileFailsTheFetchAndKeepsTheActiveValues)
{
    LocalRemoteConfig config(path());
    RemoteConfigSettings everyFetchReads;
    // With a zero interval each fetch in the loop below reads the file again; a fetch answered
    // without reading would not throw and the test would fail.
    everyFetchReads.minimumFetchInterval = std::chrono::milliseconds(0);
    runTask(config.setConfigSettings(everyFetchReads));
    runTask(config.setDefaults({{"isMaintenance", false}}));
    save(R"({"isMaintenance": true})");
    runTask(config.fetchAndActivate());
    // The brackets are balanced, so this is well-formed JSON nested 60000 deep; it must end in an
    // ordinary error, not exhaust the stack.
    const QByteArray deep = "{\"isMaintenance\": " + QByteArray(60000, '[') + QByteArray(60000, ']') + "}";
    // In order: text cut off in the middle, an array where an object is needed, an empty file, and
    // the deep nesting.
    for (const QByteArray& broken : {QByteArray("{\"isMaintenance\": "), QByteArray("[true]"), QByteArray(""), deep}) {
        save(broken);
        EXPECT_THROW(runTask(config.fetchAndActivate()), RemoteConfigError) << broken.left(40).constData();
        EXPECT_EQ(config.getValue("isMaintenance").text, "true");
    }
    // Nothing active yet: a damaged file leaves the defaults in force.
    LocalRemoteConfig fresh(path());
    // The file still holds the last broken text from the loop, and setDefaults leaves an existing
    // file as it is, so the fetch below meets the damage.
    runTask(fresh.setDefaults({{"isMaintenance", false}}));
    EXPECT_THROW(runTask(fresh.fetchAndActivate()), RemoteConfigError);
    EXPECT_EQ(fresh.getValue("isMaintenance").text, "false");
}

TEST_F(LocalRemoteConfigTest, EditingTheFileReachesSubscribers)
{
    LocalRemoteConfig config(path());
    runTask(config.setDefaults({{"isMaintenance", false}, {"marketplaceCommissionPercent", 5}}));
    // Makes the file's present contents the active values, so that the next save differs from them
    // in isMaintenance alone and the commission, still 5, is not reported.
    runTask(config.fetchAndActivate());

    // The callbacks write to these two by reference, so they are declared before the subscription
    // and outlive it.
    std::vector<QSet<QString>> updates;
    QStringList errors;
    auto subscription = config.onConfigUpdated([&](const QSet<QString>& keys) { updates.push_back(keys); },
                                               [&](const QString& error) { errors << error; });

    save(R"({"isMaintenance": true, "marketplaceCommissionPercent": 5})");
    ASSERT_TRUE(waitUntil([&] { return !updates.empty(); }));
    EXPECT_EQ(updates.front(), QSet<QString>{"isMaintenance"});
    // No fetch is called in between: noticing the edit has already read the new values, and they
    // only need activating.
    EXPECT_TRUE(runTask(config.activate()));
    EXPECT_EQ(config.getValue("isMaintenance").text, "true");

    // Checking again without a change tells nobody.
    config.checkForUpdates();
    EXPECT_EQ(updates.size(), 1u);

    save("not json");
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.first().contains("does not hold a JSON object"));

    // From here a real change followed by an explicit check must leave the count at 1.
    subscription.reset();
    save(R"({"isMaintenance": false})");
    config.checkForUpdates();
    EXPECT_EQ(updates.size(), 1u);
}

// Defaults that cannot be written fail their call with the reason, and still
// count as the defaults.
TEST_F(LocalRemoteConfigTest, DefaultsThatCannotBeWrittenFailWithTheReason)
{
    QFile blocker(dir.filePath("backend"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    LocalRemoteConfig config(path());
    // Caught by hand instead of with EXPECT_THROW so that the message can be checked; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        runTask(config.setDefaults({{"isMaintenance", false}}));
        ADD_FAILURE() << "no error";
    } catch (const RemoteConfigError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot create the folder of"), std::string::npos) << error.what();
    }
    EXPECT_EQ(config.getValue("isMaintenance").text, "false");
}
