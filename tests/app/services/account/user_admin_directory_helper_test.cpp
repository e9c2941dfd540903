// The user directory's rules: fingerprints by key length, token amounts, who
// may ban whom and what the search reads.

#include "services/account/user_admin_directory_helper.h"

#include "support/sales_screen_fakes.h"

#include <gtest/gtest.h>

namespace {

UserModel person(const QString& uid, UserRole role, const QString& name = QStringLiteral("Ann Lee"), bool banned = false)
{
    UserModel user = salesUser(uid, role);
    user.userProvider->displayName = name;
    user.isBanned = banned;
    return user;
}

} // namespace

TEST(UserAdminDirectoryHelper, TheFingerprintShowsLessOfShorterKeysAndNeverTheWholeKey)
{
    // left(n) of the alphabet makes a key of n distinct letters, so the expected text shows
    // exactly which positions stay visible.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // The lengths sit on the edges of the bands. Up to 10 characters nothing but dots appears, 11
    // to 14 show four at both ends, 15 shows five, 18 shows six, and from 19 on it is ten in front
    // and eight behind. Those 18 visible characters fit without covering the whole key from a
    // length of 19 upwards.
    const std::pair<int, QString> cases[] = {
        {10, QStringLiteral("\u2022\u2022\u2022\u2022")},
        {11, QStringLiteral("abcd\u2026hijk")},
        {14, QStringLiteral("abcd\u2026klmn")},
        {15, QStringLiteral("abcde\u2026klmno")},
        {18, QStringLiteral("abcdef\u2026mnopqr")},
        {19, QStringLiteral("abcdefghij\u2026lmnopqrs")},
        {26, QStringLiteral("abcdefghij\u2026stuvwxyz")},
    };
    for (const auto& [length, expected] : cases)
        EXPECT_EQ(UserAdminDirectoryHelper::cursorKeyFingerprint(letters.left(length)), expected) << length;
    EXPECT_EQ(UserAdminDirectoryHelper::cursorKeyFingerprint(QStringLiteral("   ")), "Not set");
    EXPECT_EQ(UserAdminDirectoryHelper::cursorKeyFingerprint(std::nullopt), "Not set");
    // Untrimmed, this text has 15 characters and would show five letters at both ends; trimmed it
    // has 11 and shows four.
    EXPECT_EQ(UserAdminDirectoryHelper::cursorKeyFingerprint(QStringLiteral("  abcdefghijk  ")), "abcd\u2026hijk")
        << "the key is trimmed first";
}

TEST(UserAdminDirectoryHelper, TokenAmountsAreWholeSixtyFourBitNumbers)
{
    // Commas, blanks and underscores count as digit separators and are dropped. A fraction is
    // refused, not rounded, and a value one above the 64-bit maximum gives no result instead of
    // wrapping round.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"", std::nullopt},
        {" ", std::nullopt},
        {"12.5", std::nullopt},
        {"abc", std::nullopt},
        {"1,234,567", 1234567},
        {"1 000", 1000},
        {"1_000", 1000},
        {"-5", -5},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UserAdminDirectoryHelper::parseTokenAmount(QString::fromLatin1(text)), expected) << text;
}

TEST(UserAdminDirectoryHelper, NobodyBansThemselvesAndOnlyASuperAdminBansASuperAdmin)
{
    const UserModel superAdmin = person("root", UserRole::superAdmin);
    const UserModel member = person("m", UserRole::member);
    // Actor and target share the uid "a", so the ban is refused.
    EXPECT_FALSE(UserAdminDirectoryHelper::canBanTarget(UserRole::admin, "a", person("a", UserRole::admin)));
    EXPECT_FALSE(UserAdminDirectoryHelper::canBanTarget(UserRole::admin, "a", superAdmin));
    // The uids "s" and "root" differ, so this is one super admin banning another, which is
    // allowed.
    EXPECT_TRUE(UserAdminDirectoryHelper::canBanTarget(UserRole::superAdmin, "s", superAdmin));
    EXPECT_TRUE(UserAdminDirectoryHelper::canBanTarget(UserRole::admin, "a", member));
    EXPECT_FALSE(UserAdminDirectoryHelper::canBanTarget(UserRole::accountant, "a", member));
    // A target whose uid is blank cannot be banned, even by a super admin.
    EXPECT_FALSE(UserAdminDirectoryHelper::canBanTarget(UserRole::superAdmin, "s", person(" ", UserRole::member)));
}

TEST(UserAdminDirectoryHelper, TheSearchReadsNameMailIdRoleLabelRoleWordAndBan)
{
    const UserModel admin = person("u1", UserRole::admin);
    const UserModel superAdmin = person("u2", UserRole::superAdmin);
    const UserModel banned = person("u3", UserRole::sales, QStringLiteral("Bo"), true);
    const auto matches = [](const char* query, const UserModel& user) {
        return UserAdminDirectoryHelper::matchesQuery(QString::fromLatin1(query), user);
    };
    // The query is sought as one phrase. Matched word by word, "admin admin" would also find the
    // super admin, whose text does contain "admin" as the third check shows.
    EXPECT_TRUE(matches("admin admin", admin)) << "the label and the stored word stand side by side";
    EXPECT_FALSE(matches("admin admin", superAdmin));
    EXPECT_TRUE(matches("  ADMIN ", superAdmin));
    EXPECT_TRUE(matches("banned", banned));
    EXPECT_FALSE(matches("banned", admin));
    EXPECT_TRUE(matches("u3@example", banned));
    EXPECT_TRUE(matches("", banned));
}

TEST(UserAdminDirectoryHelper, NamesAndInitialsFallBackToTheMailAndTheId)
{
    UserModel blank = person("xy123", UserRole::member, QStringLiteral("   "));
    // With the name blank and the mail gone, the uid is the last resort for both the name and the
    // initials.
    blank.userProvider->email.reset();
    EXPECT_EQ(UserAdminDirectoryHelper::displayName(blank), "xy123");
    EXPECT_EQ(UserAdminDirectoryHelper::initials(blank), "XY");
    // Initials come from the first two words; the third is ignored.
    EXPECT_EQ(UserAdminDirectoryHelper::initials(person("u", UserRole::member, "north wind sea")), "NW");
    EXPECT_EQ(UserAdminDirectoryHelper::initials(person("u", UserRole::member, "q")), "Q");
    EXPECT_EQ(UserAdminDirectoryHelper::displayName(person("u", UserRole::member, " ")), "u@example.com");
}
