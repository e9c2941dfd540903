/*
 * Follows phone validation from typed text to result: a refusal carries a message and, when the
 * country is known, an example number, while an acceptance carries the E.164 form, the national
 * number and the ISO code. validateForDialCode reaches the same outcomes after settling on a
 * country from an ISO code, or else from a dial code and a name. The last test covers the parsing
 * of country codes and the length lists whose wording appears in the too-short messages.
 */
#include "services/account/phone_number_validation_helper.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(PhoneNumberValidationHelper, RefusesWithTheMessageThatFitsAndAnExample)
{
    // 416 is a Canadian area code, so "001 416 555 0123" is refused for the United States although
    // both countries share +1; the leading 00 is read as introducing a country code. "EU" is not
    // accepted as a country, so there is no example to offer and the hint stays unset.
    const struct {
        const char* iso;
        const char* typed;
        QString message;
        std::optional<QString> hint;
    } cases[] = {
        {"GB", "   ", "Enter your phone number.", "Example: 07400 123456"},
        {"EU", "07400123456", "Select a valid country.", std::nullopt},
        // A valid mobile number of another country, written with its country code.
        {"SE", "+44 7400 123456", "That number belongs to another country. Use a Sweden number, or change the country.",
         "Example: 070-123 45 67"},
        {"US", "001 416 555 0123", "That number belongs to another country. Use a United States number, or change the country.",
         "Example: (201) 555-0123"},
        // Right length, but a fixed-line pattern.
        {"GB", "0121 234 5678", "That number is not a valid United Kingdom mobile prefix or pattern.",
         "Example: 07400 123456"},
        // Too short: the country's mobile lengths.
        {"NZ", "2112", "Enter a 8, 9, or 10-digit mobile number for New Zealand.", "Example: 021 123 4567"},
        {"SE", "070", "Enter a 9-digit mobile number for Sweden.", "Example: 070-123 45 67"},
        // No digits at all.
        {"SE", "abc", "Enter a valid mobile number for Sweden.", "Example: 070-123 45 67"},
    };
    for (const auto& c : cases) {
        const PhoneNumberValidationResult result = PhoneNumberValidationHelper::validate(c.iso, c.typed);
        EXPECT_FALSE(result.isValid) << c.iso << " " << c.typed;
        EXPECT_EQ(result.message, c.message) << c.iso << " " << c.typed;
        EXPECT_EQ(result.hint, c.hint) << c.iso << " " << c.typed;
    }
}

TEST(PhoneNumberValidationHelper, AcceptsValidMobileNumbersInE164)
{
    // The national number loses its trunk zero: 07400 123456 becomes 7400123456, and +44 in front
    // of that gives the E.164 form. United States numbers do not reveal whether they are mobile or
    // fixed, so that ambiguous kind has to pass as well.
    const struct {
        const char* iso;
        const char* typed;
        const char* e164;
        const char* national;
        const char* numberIso;
    } cases[] = {
        {"GB", "07400 123456", "+447400123456", "7400123456", "GB"},
        {"gb", "+44 (7400) 123-456", "+447400123456", "7400123456", "GB"},
        {"SE", "070-123 45 67", "+46701234567", "701234567", "SE"},
        {"US", "(201) 555-0123", "+12015550123", "2015550123", "US"}, // fixed line or mobile
        {"NZ", "021 123 4567", "+64211234567", "211234567", "NZ"},
    };
    for (const auto& c : cases) {
        const PhoneNumberValidationResult result = PhoneNumberValidationHelper::validate(c.iso, c.typed);
        // A refused number leaves nothing worth comparing, so the test ends here and prints the
        // refusal's message as the reason.
        ASSERT_TRUE(result.isValid) << c.iso << " " << c.typed << ": " << result.message.toStdString();
        EXPECT_EQ(result.e164, c.e164);
        EXPECT_EQ(result.nationalNumber, c.national);
        EXPECT_EQ(result.isoCode, c.numberIso);
        EXPECT_TRUE(result.message.isEmpty());
    }
}

TEST(PhoneNumberValidationHelper, ValidatesForADialCodeWhenNoIsoCodeIsGiven)
{
    // The ISO code wins when given; else the dial code and the name decide.
    EXPECT_EQ(PhoneNumberValidationHelper::validateForDialCode("Sweden", "+46", " gb ", "07400123456").e164,
              "+447400123456");
    // Several rows share +44, and the name is what selects Jersey among them.
    EXPECT_EQ(PhoneNumberValidationHelper::validateForDialCode("Jersey", "+44", "", "07797 712345").e164,
              "+447797712345");
    EXPECT_EQ(PhoneNumberValidationHelper::validateForDialCode("", "+46", "", "070").message,
              "Enter a 9-digit mobile number for Sweden.");
}

TEST(PhoneNumberValidationHelper, KnowsTheLibrarysCountriesAndJoinsLengths)
{
    EXPECT_EQ(PhoneNumberValidationHelper::tryParseIsoCode(" xk "), QStringLiteral("XK"));
    EXPECT_EQ(PhoneNumberValidationHelper::tryParseIsoCode(""), std::nullopt);
    // The same code makes validate answer "Select a valid country."
    EXPECT_EQ(PhoneNumberValidationHelper::tryParseIsoCode("EU"), std::nullopt);
    EXPECT_EQ(PhoneNumberValidationHelper::mobileLengths("NZ"), (QList<int>{8, 9, 10}));
    // Two lengths are joined by a plain "or"; from three on, commas separate them and one also
    // stands before the "or".
    EXPECT_EQ(PhoneNumberValidationHelper::joinLengths({9}), "9");
    EXPECT_EQ(PhoneNumberValidationHelper::joinLengths({9, 10}), "9 or 10");
    EXPECT_EQ(PhoneNumberValidationHelper::joinLengths({7, 8, 9, 10}), "7, 8, 9, or 10");
}
