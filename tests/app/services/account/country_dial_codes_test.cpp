/*
 * Pins the country table and its lookups by value: the row set and its order, the search by ISO
 * code, the clean-up of dial codes, the choice of a country from a code and a name, the text
 * filter and the flag text. The order matters beyond the table itself, because filterCountries
 * returns its matches in table order and the filter tests compare whole lists.
 */
#include "services/account/country_dial_codes.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace {

// Row order is kept, so comparing the result with a QStringList checks the order of the matches as
// well as their set.
QStringList isoCodesOf(const QList<CountryDialCode>& rows)
{
    QStringList codes;
    for (const CountryDialCode& row : rows)
        codes.append(row.isoCode);
    return codes;
}

} // namespace

TEST(CountryDialCodes, TableHas232RowsSortedByNameInCodeUnitOrderWithUniqueCodes)
{
    const QList<CountryDialCode>& rows = CountryDialCodes::countries();
    // Ends the test on a wrong count, since first() and last() below need a list that is not
    // empty.
    ASSERT_EQ(rows.size(), 232);
    EXPECT_EQ(rows.first(), (CountryDialCode{"AF", "Afghanistan", "+93"}));
    EXPECT_EQ(rows.last(), (CountryDialCode{"AX", QStringLiteral("Åland Islands"), "+358"}));
    QSet<QString> codes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        codes.insert(rows.at(i).isoCode);
        if (i > 0) {
            // Strict less-than also rules out two rows with the same name.
            EXPECT_LT(rows.at(i - 1).name, rows.at(i).name) << "row " << i;
        }
    }
    // A repeated code would collapse in the set and leave fewer than 232 entries.
    EXPECT_EQ(codes.size(), 232);
    // Côte d'Ivoire follows Czechia: "ô" sorts after every ASCII letter.
    EXPECT_EQ(isoCodesOf(rows).indexOf("CI"), isoCodesOf(rows).indexOf("CZ") + 1);
    EXPECT_EQ(rows.at(isoCodesOf(rows).indexOf("GB")).toString(), "+44 United Kingdom");
}

TEST(CountryDialCodes, LooksUpByIsoIgnoringCaseButNotBlanks)
{
    // The pointer is dereferenced on the next line, so a null has to end the test here.
    ASSERT_NE(CountryDialCodes::byIso("gb"), nullptr);
    EXPECT_EQ(CountryDialCodes::byIso("gb")->name, "United Kingdom");
    EXPECT_EQ(CountryDialCodes::byIso(" GB"), nullptr);
    EXPECT_EQ(CountryDialCodes::byIso(""), nullptr);
    EXPECT_EQ(CountryDialCodes::byIso("ZZ"), nullptr);
    EXPECT_EQ(CountryDialCodes::dialCodeForIso("se"), "+46");
    // An empty or unknown code falls back to "+1" here, whereas byIso answers null for both.
    EXPECT_EQ(CountryDialCodes::dialCodeForIso(""), "+1");
    EXPECT_EQ(CountryDialCodes::dialCodeForIso("ZZ"), "+1");
}

TEST(CountryDialCodes, NormalizesDialCodes)
{
    // Blanks, brackets and hyphens drop out and a single "+" goes in front of the digits. Leading
    // zeros stay, so "00 1-" becomes "+001" and is not read as an international prefix. Input
    // without digits gives a bare "+".
    const struct {
        std::optional<QString> input;
        QString expected;
    } cases[] = {
        {QStringLiteral(" 44 "), "+44"},
        {QStringLiteral("(+351)"), "+351"},
        {QStringLiteral(""), "+"},
        {std::nullopt, "+"},
        {QStringLiteral("00 1-"), "+001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountryDialCodes::normalizeDialCode(c.input), c.expected) << c.input.value_or("<none>").toStdString();
}

TEST(CountryDialCodes, ResolvesIsoCodesFromDialCodeAndName)
{
    const struct {
        std::optional<QString> dialCode;
        std::optional<QString> name;
        QString expected;
    } cases[] = {
        {"+44", std::nullopt, "GB"},           // shared code: the preferred row
        {"+44", "jersey", "JE"},               // the name tells the rows apart
        {"+1", "Canada", "CA"},
        {"1", std::nullopt, "US"},             // normalised to "+1"
        {"+46", "Canada", "SE"},               // a code of one row wins over the name
        {"+599", std::nullopt, "CW"},
        {"+61", std::nullopt, "AU"},
        {"+", QStringLiteral("ÅLAND ISLANDS"), "AX"}, // no dial code: by name, any case
        {"+999", "Sweden", "SE"},              // unknown code: by name
        {std::nullopt, std::nullopt, "US"},
        {std::nullopt, "Atlantis", "US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountryDialCodes::resolveIsoCode(c.dialCode, c.name), c.expected)
            << c.dialCode.value_or("<none>").toStdString() << " / " << c.name.value_or("<none>").toStdString();
}

TEST(CountryDialCodes, FiltersByNameIsoCodeAndDialCodeDigitsInTableOrder)
{
    EXPECT_EQ(CountryDialCodes::filterCountries("  ").size(), 232);
    // The digits match at any position of a dial code: Angola's +244 contains 44, so AO is in the
    // list. GB comes last because its row is sorted as United Kingdom.
    EXPECT_EQ(isoCodesOf(CountryDialCodes::filterCountries("+44")), (QStringList{"AO", "GG", "IM", "JE", "GB"}));
    EXPECT_EQ(isoCodesOf(CountryDialCodes::filterCountries("swe")), QStringList{"SE"});
    EXPECT_EQ(isoCodesOf(CountryDialCodes::filterCountries("SWE ")), QStringList{"SE"});

    const QStringList plusOne = isoCodesOf(CountryDialCodes::filterCountries("+1"));
    for (const char* code : {"US", "CA", "JM", "DZ", "BZ"}) // +213 and +501 contain the digit 1
        EXPECT_TRUE(plusOne.contains(code)) << code;
    EXPECT_FALSE(plusOne.contains("GB"));
    EXPECT_EQ(plusOne.first(), "DZ"); // table order: Algeria (+213) before American Samoa (+1)

    // "gb" matches the ISO code only; "land" finds names in any position.
    EXPECT_EQ(isoCodesOf(CountryDialCodes::filterCountries("gb")), QStringList{"GB"});
    EXPECT_TRUE(isoCodesOf(CountryDialCodes::filterCountries("land")).contains("AX"));
    EXPECT_TRUE(CountryDialCodes::filterCountries("zzz").isEmpty());
}

TEST(CountryDialCodes, FlagEmojiUsesRegionalIndicators)
{
    // The leading blank is ignored here, although byIso refuses one. Three letters or none give an
    // empty string.
    EXPECT_EQ(CountryDialCodes::flagEmoji(" us"), QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"));
    EXPECT_EQ(CountryDialCodes::flagEmoji("USA"), QString());
    EXPECT_EQ(CountryDialCodes::flagEmoji(""), QString());
}
