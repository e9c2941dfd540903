#pragma once
// One country of the dial-code table: ISO 3166-1 alpha-2 code, the English name
// shown to users (and stored as the user document's "country"), and the
// international dial code ("+" and one to three digits).

#include <QString>

struct CountryDialCode {
    QString isoCode;
    QString name;
    QString dialCode;

    // "+44 United Kingdom"
    QString toString() const { return dialCode + QLatin1Char(' ') + name; }

    bool operator==(const CountryDialCode&) const = default;
};
