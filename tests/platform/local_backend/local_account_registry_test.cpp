// Local accounts: sign-in, persistence shared between registries on one folder,
// ID tokens kept only as hashes, expiry, revocation and a damaged file.

#include "firebase/auth/local_account_registry.h"
#include "firebase/common/mail_outbox.h"
#include "support/fake_clock.h"
#include "infra/clock/app_store_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::LocalAccountRegistry;

// Each test gets its own empty folder and its own clock standing at noon UTC on 1 January 2026.
// Registries built on the same folder share one file, which is how the tests stand in for separate
// processes. Time moves only when a test advances it, so expiry can be checked to the second.
class AccountRegistryTest : public ::testing::Test {
protected:
    FakeClock fakeClock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)};
    // Members are built in declaration order: the scope needs the fake clock, and appStoreClock()
    // is asked for its clock only once the scope stands. Keep the three in this order.
    FakeClockScope scope{fakeClock};
    std::shared_ptr<orvane::platform::firebase::StoreClock> clock = appStoreClock();
    QDateTime now() const { return fakeClock.nowUtc(); }
    QTemporaryDir folder;

    // Gives an empty array when the file cannot be opened, so an empty result does not tell a
    // missing file from an empty one.
    QByteArray fileText() const
    {
        QFile file(QDir(folder.path()).filePath(LocalAccountRegistry::fileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(AccountRegistryTest, SignInCreatesOnceAndPersists)
{
    LocalAccountRegistry registry(folder.path(), clock);
    const auto first = registry.signIn(QStringLiteral("  Ada@Example.COM "), QStringLiteral("Ada"), {},
                                       QStringLiteral("google.com"));
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(first.value().email, "ada@example.com");
    EXPECT_EQ(first.value().uid.size(), 28);
    EXPECT_EQ(first.value().createdAt, now());

    // The address is already in its trimmed, lower-case form here, so it must find the first
    // account. The second sign-in merges into it: the photo is filled in and the new provider is
    // appended after the old one.
    const auto again = registry.signIn(QStringLiteral("ada@example.com"), QString(), QStringLiteral("https://p/a.png"),
                                       QStringLiteral("password"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().uid, first.value().uid);
    EXPECT_EQ(again.value().displayName, "Ada") << "a blank name keeps the old one";
    EXPECT_EQ(again.value().providers, (QStringList{"google.com", "password"}));

    // Another registry on the folder (another process) sees the same accounts.
    LocalAccountRegistry other(folder.path(), clock);
    const auto found = other.accountByEmail(QStringLiteral("ADA@example.com"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->uid, first.value().uid);
    EXPECT_EQ(found->photoUrl, "https://p/a.png");
    EXPECT_EQ(other.accounts().size(), 1);

    const auto updated = other.updateProfile(first.value().uid, QStringLiteral(" Ada L. "), QString());
    ASSERT_TRUE(updated.ok());
    // The change was made through the other registry, so this one cannot answer from what it held
    // in memory before.
    EXPECT_EQ(registry.account(first.value().uid)->displayName, "Ada L.");

    // One case each for an empty address, a missing at sign, a domain without a dot and a space in
    // the local part.
    for (const QString& bad : {QString(), QStringLiteral("no-at-sign"), QStringLiteral("a@b"), QStringLiteral("a b@c.d")})
        EXPECT_FALSE(registry.signIn(bad, {}, {}, {}).ok()) << bad.toStdString();
    EXPECT_FALSE(registry.updateProfile(QStringLiteral("missing"), {}, {}).ok());
}

TEST_F(AccountRegistryTest, TokensVerifyUntilExpiryOrRevocationAndAreStoredOnlyAsHashes)
{
    LocalAccountRegistry registry(folder.path(), clock);
    const QString uid = registry.signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
    const auto issued = registry.issueIdToken(uid);
    ASSERT_TRUE(issued.ok());
    const QString token = issued.value().token;
    EXPECT_GE(token.size(), 43);
    EXPECT_EQ(issued.value().expiresAt, now().addSecs(3600));
    EXPECT_FALSE(fileText().contains(token.toUtf8())) << "only the hash is kept";

    EXPECT_EQ(registry.verify(token).value(), uid);
    LocalAccountRegistry other(folder.path(), clock);
    EXPECT_EQ(other.verify(token).value(), uid) << "tokens are shared between processes";

    // The longer and the shortened token show that the whole token has to match; sharing its first
    // 20 characters is not enough.
    for (const QString& forged : {QString(), QStringLiteral("forged"), token + QStringLiteral("x"), token.left(20)})
        EXPECT_FALSE(registry.verify(forged).ok()) << forged.toStdString();

    // The token lives 3600 seconds. At 3599 it still verifies, and one second later, exactly at
    // expiresAt, it is refused, so the expiry moment itself lies outside the lifetime.
    fakeClock.advance(std::chrono::seconds(3599));
    EXPECT_TRUE(registry.verify(token).ok());
    fakeClock.advance(std::chrono::seconds(1));
    EXPECT_EQ(registry.verify(token).error(), "expired ID token");

    const QString second = registry.issueIdToken(uid).value().token;
    EXPECT_TRUE(registry.verify(second).ok());
    ASSERT_TRUE(registry.revokeIdTokens(uid).ok());
    // The revocation went through the first registry, yet the second one must refuse the token at
    // once.
    EXPECT_FALSE(other.verify(second).ok());
    EXPECT_FALSE(registry.issueIdToken(QStringLiteral("nobody")).ok());
}

TEST_F(AccountRegistryTest, DamagedFileIsLeftAsItIs)
{
    const QByteArray damaged = "{\"accounts\": [ {\"uid\": ";
    {
        // The inner block closes the file, which writes out the buffered bytes before the registry
        // reads them.
        QFile file(QDir(folder.path()).filePath(LocalAccountRegistry::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    LocalAccountRegistry registry(folder.path(), clock);
    EXPECT_TRUE(registry.accounts().isEmpty());
    // Signing in must fail and not start a fresh account list, because saving that list would
    // overwrite whatever can still be recovered from the file.
    const auto refused = registry.signIn("ada@example.com", "Ada", {}, "google.com");
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains("malformed"));
    EXPECT_FALSE(registry.verify(QStringLiteral("anything")).ok());
    EXPECT_EQ(fileText(), damaged);
}

} // namespace

TEST_F(AccountRegistryTest, AcceptsExactlyTheAddressesMailCanGoTo)
{
    LocalAccountRegistry registry(folder.path(), clock);
    for (const QString& address :
         {QStringLiteral("ada@example.com"), QStringLiteral("a.b+c@mail.example.org"), QStringLiteral("a\"b@example.com"),
          QStringLiteral("a<b@example.com"), QStringLiteral("a,b@example.com"), QStringLiteral("a;b@example.com"),
          QStringLiteral("ada@exa\u2028mple.com"), QStringLiteral("ada@example"), QString(250, 'a') + "@b.co"}) {
        SCOPED_TRACE(address.toStdString());
        // Sign-in and the outbox must agree on each address; otherwise an account could exist that
        // no mail can reach.
        EXPECT_EQ(registry.signIn(address, {}, {}, {}).ok(), orvane::platform::firebase::MailOutbox::isMailAddress(address));
    }
    // Agreement alone would also hold if both sides accepted everything. Two accounts out of nine
    // addresses rule that out.
    EXPECT_EQ(registry.accounts().size(), 2);
}
