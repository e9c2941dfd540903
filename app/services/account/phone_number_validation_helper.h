#pragma once
// Checks a typed mobile number against a country with the phone-number library
// (its per-country metadata decides lengths, patterns, examples and which ISO
// codes exist) and answers the number's E.164 form, or a message for the user
// with an example. Never throws; does no input or output.

#include <QString>

#include <optional>

struct PhoneNumberValidationResult {
    bool isValid = false;
    // A valid number: "+" country calling code and national significant number,
    // without separators; the national significant number; the ISO code of the
    // country the library assigns to the number.
    QString e164;
    QString nationalNumber;
    QString isoCode;
    // An invalid number: what to tell the user, and an example or advice.
    QString message;
    std::optional<QString> hint;

    static PhoneNumberValidationResult valid(QString e164, QString isoCode, QString nationalNumber);
    static PhoneNumberValidationResult invalid(QString message, std::optional<QString> hint = std::nullopt);
};

class PhoneNumberValidationHelper {
public:
    static PhoneNumberValidationResult validate(const QString& isoCode, const QString& phoneNumber);
    // With the ISO code when it is given, else with the country resolved from
    // the dial code and the country name.
    static PhoneNumberValidationResult validateForDialCode(const QString& countryName, const QString& dialCode,
                                                           const QString& isoCode, const QString& phoneNumber);
    // The library's country for the code (trimmed, upper case), or none when it
    // does not know it.
    static std::optional<QString> tryParseIsoCode(const QString& isoCode);

    // An international number ("+" and digits, separators allowed) as the
    // library reads it: the dial code of its country ("+44"), that country's
    // ISO code and the national significant number. None when it does not parse
    // or names no country.
    struct InternationalNumber {
        QString dialCode;
        QString isoCode;
        QString nationalNumber;
    };
    static std::optional<InternationalNumber> parseInternational(const QString& phoneNumber);

    // The country's possible lengths of mobile numbers, ascending; empty when
    // the library knows none.
    static QList<int> mobileLengths(const QString& isoCode);
    // "8", "8 or 9", "8, 9, or 10".
    static QString joinLengths(const QList<int>& lengths);

    PhoneNumberValidationHelper() = delete;
};
