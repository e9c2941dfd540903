// Checks a typed mobile number against a country and answers its E.164 form, or a message for the user.
#include "services/account/phone_number_validation_helper.h"

#include "services/account/country_dial_codes.h"
#include "services/account/phone_number_library.h"

#include "orvane/platform/on_demand_library.h"

#include <QStringList>

namespace {

// The phone-number library's calls; none when it cannot be loaded (said once).
const PhoneNumberLibraryCalls* library()
{
    // The function-local static makes the load run once, at the first call that needs it, and
    // keeps its outcome until the process ends. A failed load is kept too: later calls see the
    // same null pointer and do not try again, which is why validate advises a restart.
    static const PhoneNumberLibraryCalls* const calls =
        orvane::platform::OnDemandLibrary::callsOrNone<PhoneNumberLibraryCalls>(
            phoneNumberLibraryName, phoneNumberLibraryEntry, "Phone numbers cannot be checked:");
    return calls;
}

} // namespace

// The parameters run E.164, ISO code, national number, while the struct declares the national
// number before the ISO code. All three are QString, so the compiler accepts a swapped pair.
PhoneNumberValidationResult PhoneNumberValidationResult::valid(QString e164, QString isoCode, QString nationalNumber)
{
    PhoneNumberValidationResult result;
    result.isValid = true;
    result.e164 = std::move(e164);
    result.isoCode = std::move(isoCode);
    result.nationalNumber = std::move(nationalNumber);
    return result;
}

PhoneNumberValidationResult PhoneNumberValidationResult::invalid(QString message, std::optional<QString> hint)
{
    // isValid keeps its default of false, and the number fields stay empty.
    PhoneNumberValidationResult result;
    result.message = std::move(message);
    result.hint = std::move(hint);
    return result;
}

QString PhoneNumberValidationHelper::joinLengths(const QList<int>& lengths)
{
    QStringList texts;
    for (const int length : lengths)
        texts.append(QString::number(length));
    // value(0) also covers an empty list, giving an empty string where at(0) would be out of
    // range.
    if (texts.size() <= 1)
        return texts.value(0);
    if (texts.size() == 2)
        return texts.at(0) + QStringLiteral(" or ") + texts.at(1);
    // The last length has to leave the list before the join. For 8, 9, 10 the join then gives "8,
    // 9", and ", or 10" follows.
    const QString last = texts.takeLast();
    return texts.join(QStringLiteral(", ")) + QStringLiteral(", or ") + last;
}

PhoneNumberValidationResult PhoneNumberValidationHelper::validate(const QString& isoCode, const QString& phoneNumber)
{
    if (const PhoneNumberLibraryCalls* calls = library())
        return calls->validate(isoCode, phoneNumber);
    return PhoneNumberValidationResult::invalid(QStringLiteral("Phone numbers cannot be checked right now."),
                                                QStringLiteral("Restart Orvane Rezidez and try again."));
}

// None also stands for a library that did not load, so a caller cannot tell that from an unknown
// code.
std::optional<QString> PhoneNumberValidationHelper::tryParseIsoCode(const QString& isoCode)
{
    const PhoneNumberLibraryCalls* calls = library();
    return calls ? calls->tryParseIsoCode(isoCode) : std::nullopt;
}

std::optional<PhoneNumberValidationHelper::InternationalNumber> PhoneNumberValidationHelper::parseInternational(
    const QString& phoneNumber)
{
    const PhoneNumberLibraryCalls* calls = library();
    return calls ? calls->parseInternational(phoneNumber) : std::nullopt;
}

QList<int> PhoneNumberValidationHelper::mobileLengths(const QString& isoCode)
{
    const PhoneNumberLibraryCalls* calls = library();
    return calls ? calls->mobileLengths(isoCode) : QList<int>{};
}

PhoneNumberValidationResult PhoneNumberValidationHelper::validateForDialCode(const QString& countryName,
                                                                             const QString& dialCode,
                                                                             const QString& isoCode,
                                                                             const QString& phoneNumber)
{
    // A given ISO code wins, and the dial code and country name are then ignored: " gb " is
    // checked as "GB".
    const QString code = isoCode.trimmed();
    if (!code.isEmpty())
        return validate(code.toUpper(), phoneNumber);
    // A dial code can belong to several countries, as +1 does to the United States and Canada, so
    // the country name goes along with it.
    return validate(CountryDialCodes::resolveIsoCode(dialCode, countryName), phoneNumber);
}
