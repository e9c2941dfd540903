#pragma once
// The fixed table of the 232 countries a profile can name, sorted by name in
// UTF-16 code-unit order (so "Åland Islands" comes last), and the lookups on it.
// Nothing here fails: unknown codes give none, "+1", "US" or empty text.

#include "model/account/country_dial_code.h"

#include <QList>
#include <QString>

#include <optional>

class CountryDialCodes {
public:
    static constexpr int countryCount = 232;

    // Every row, in table order.
    static const QList<CountryDialCode>& countries();

    // The row of the code in upper case (not trimmed); none for empty text or an unknown code.
    static const CountryDialCode* byIso(const QString& isoCode);
    // The row's dial code, "+1" when there is no row.
    static QString dialCodeForIso(const QString& isoCode);
    // Trimmed; none or empty gives "+"; otherwise only digits and plus signs,
    // with "+" put in front when missing.
    static QString normalizeDialCode(const std::optional<QString>& dialCode);
    // The country of a dial code, told apart by the country name where several
    // share the code; else the country of that name; "US" when nothing matches.
    static QString resolveIsoCode(const std::optional<QString>& dialCode = std::nullopt,
                                  const std::optional<QString>& countryName = std::nullopt);
    // The rows whose name or ISO code contains the query, or whose dial code
    // contains its digits; in table order. An empty query gives every row.
    static QList<CountryDialCode> filterCountries(const QString& query);
    // The two regional indicator symbols of a two-letter code; empty text otherwise.
    static QString flagEmoji(const QString& isoCode);

    CountryDialCodes() = delete;
};
