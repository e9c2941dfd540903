#pragma once
// The calls into the phone-number library, which lives in an on-demand library
// of its own (liborvane_phone_numbers.so) so that its metadata and the protobuf
// runtime it needs load with the first number checked, not at start. Its
// entry `orvane_phone_numbers_calls` answers this table;
// PhoneNumberValidationHelper forwards to it.

#include "services/account/phone_number_validation_helper.h"

struct PhoneNumberLibraryCalls {
    PhoneNumberValidationResult (*validate)(const QString& isoCode, const QString& phoneNumber);
    std::optional<QString> (*tryParseIsoCode)(const QString& isoCode);
    std::optional<PhoneNumberValidationHelper::InternationalNumber> (*parseInternational)(const QString& phoneNumber);
    QList<int> (*mobileLengths)(const QString& isoCode);
};

inline constexpr const char* phoneNumberLibraryName = "orvane_phone_numbers";
inline constexpr const char* phoneNumberLibraryEntry = "orvane_phone_numbers_calls";
