// liborvane_phone_numbers: the checks that need the phone-number library.
#include "services/account/phone_number_library.h"

#include "services/account/country_dial_codes.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <set>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The longest national significant number the numbering plan allows (ITU-T E.164).
constexpr int maxNationalDigits = 17;
// The library's region code for "no particular country".
const std::string unknownRegion = "ZZ";

PhoneNumberUtil& util()
{
    return *PhoneNumberUtil::GetInstance();
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

bool isKnownRegion(const QString& isoCode)
{
    static const std::set<std::string> regions = [] {
        std::set<std::string> found;
        util().GetSupportedRegions(&found);
        return found;
    }();
    return regions.count(isoCode.toStdString()) > 0;
}

QString nameForMessages(const QString& isoCode)
{
    const CountryDialCode* row = CountryDialCodes::byIso(isoCode);
    return row ? row->name : isoCode.toUpper();
}

std::optional<QString> makeHint(const QString& isoCode)
{
    if (!isKnownRegion(isoCode))
        return std::nullopt;
    const std::string region = isoCode.toStdString();
    PhoneNumber example;
    std::string national;
    if (util().GetExampleNumberForType(region, PhoneNumberUtil::MOBILE, &example))
        util().GetNationalSignificantNumber(example, &national);
    const QString stored = fromStd(national).trimmed();
    if (stored.isEmpty()) {
        const CountryDialCode* row = CountryDialCodes::byIso(isoCode);
        const QString dialCode = row ? row->dialCode : CountryDialCodes::dialCodeForIso(isoCode);
        return QStringLiteral("Use the local mobile number for ") + dialCode + QStringLiteral(" (no country code needed).");
    }
    PhoneNumber parsed;
    if (util().Parse(stored.toStdString(), region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return QStringLiteral("Example: ") + stored;
    std::string formatted;
    util().Format(parsed, PhoneNumberUtil::NATIONAL, &formatted);
    return QStringLiteral("Example: ") + fromStd(formatted);
}

QList<int> mobileLengths(const QString& isoCode);

// What validation says of a country depends on the country alone: its hint
// and its mobile lengths are worked out once per country and kept (the
// wizard validates on every keystroke).
struct RegionFacts {
    std::optional<QString> hint;
    QList<int> mobileLengths;
};

const RegionFacts& regionFacts(const QString& isoCode)
{
    static QMutex mutex;
    static QHash<QString, RegionFacts> known;
    const QMutexLocker lock(&mutex);
    auto found = known.constFind(isoCode);
    if (found == known.constEnd())
        found = known.insert(isoCode, RegionFacts{makeHint(isoCode), mobileLengths(isoCode)});
    // QHash keeps its values in place as long as nothing is removed.
    return *found;
}

bool looksInternational(const QString& text)
{
    QString compact;
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('(') && c != QLatin1Char(')') &&
            c != QLatin1Char('.'))
            compact.append(c);
    return compact.startsWith(QLatin1Char('+')) || compact.startsWith(QLatin1String("00"));
}

// The text with a leading "00" written as "+", so that it parses as an
// international number whatever the selected country's exit code is.
std::string internationalForm(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("00")))
        trimmed = QLatin1Char('+') + trimmed.mid(2);
    return trimmed.toStdString();
}

// Where the library places a parsed number: its region when the number is
// valid; otherwise the selected country when the calling codes agree (an
// invalid number of the right calling code is not "another country's").
bool belongsElsewhere(const PhoneNumber& number, const QString& selectedIso)
{
    std::string region;
    util().GetRegionCodeForNumber(number, &region);
    if (!region.empty() && region != unknownRegion)
        return fromStd(region) != selectedIso;
    return number.country_code() != util().GetCountryCodeForRegion(selectedIso.toStdString());
}

bool isMobileType(PhoneNumberUtil::PhoneNumberType type)
{
    return type == PhoneNumberUtil::MOBILE || type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE;
}

std::optional<QString> tryParseIsoCode(const QString& isoCode)
{
    const QString code = isoCode.trimmed().toUpper();
    if (code.isEmpty() || !isKnownRegion(code))
        return std::nullopt;
    return code;
}

std::optional<PhoneNumberValidationHelper::InternationalNumber> parseInternational(
    const QString& phoneNumber)
{
    PhoneNumber number;
    if (util().Parse(internationalForm(phoneNumber), unknownRegion, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    std::string region;
    util().GetRegionCodeForNumber(number, &region);
    // A number the library cannot place exactly (not valid anywhere) belongs to
    // the main country of its calling code.
    if (region.empty() || region == unknownRegion)
        util().GetRegionCodeForCountryCode(number.country_code(), &region);
    if (region.empty() || region == unknownRegion)
        return std::nullopt;
    std::string national;
    util().GetNationalSignificantNumber(number, &national);
    return PhoneNumberValidationHelper::InternationalNumber{QLatin1Char('+') + QString::number(util().GetCountryCodeForRegion(region)),
                               fromStd(region), fromStd(national)};
}

QList<int> mobileLengths(const QString& isoCode)
{
    const QString code = isoCode.trimmed().toUpper();
    if (!isKnownRegion(code))
        return {};
    // The library keeps its length tables private; its length test for a type
    // looks at the length alone, so asking it for every length gives the table.
    const int callingCode = util().GetCountryCodeForRegion(code.toStdString());
    QList<int> lengths;
    for (int length = 1; length <= maxNationalDigits; ++length) {
        PhoneNumber probe;
        probe.set_country_code(callingCode);
        probe.set_national_number(std::stoull(std::string(size_t(length), '5')));
        if (util().IsPossibleNumberForTypeWithReason(probe, PhoneNumberUtil::MOBILE) == PhoneNumberUtil::IS_POSSIBLE)
            lengths.append(length);
    }
    return lengths;
}

PhoneNumberValidationResult validate(const QString& isoCode, const QString& phoneNumber)
{
    const QString code = isoCode.trimmed().toUpper();
    const QString name = nameForMessages(code);
    const QString text = phoneNumber.trimmed();
    if (text.isEmpty())
        return PhoneNumberValidationResult::invalid(QStringLiteral("Enter your phone number."), regionFacts(code).hint);
    if (!tryParseIsoCode(code))
        return PhoneNumberValidationResult::invalid(QStringLiteral("Select a valid country."));
    const RegionFacts& facts = regionFacts(code);
    const std::optional<QString>& hint = facts.hint;
    const std::string region = code.toStdString();

    PhoneNumber number;
    const bool international = looksInternational(text);
    if (international) {
        PhoneNumber elsewhere;
        if (util().Parse(internationalForm(text), unknownRegion, &elsewhere) == PhoneNumberUtil::NO_PARSING_ERROR &&
            belongsElsewhere(elsewhere, code)) {
            return PhoneNumberValidationResult::invalid(QStringLiteral("That number belongs to another country. Use a ") +
                                                            name + QStringLiteral(" number, or change the country."),
                                                        hint);
        }
    }
    const std::string typed = international ? internationalForm(text) : text.toStdString();
    if (util().Parse(typed, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return PhoneNumberValidationResult::invalid(
            QStringLiteral("Enter a valid mobile number for ") + name + QLatin1Char('.'), hint);

    if (util().IsValidNumber(number) && isMobileType(util().GetNumberType(number))) {
        std::string e164;
        std::string national;
        std::string numberRegion;
        util().Format(number, PhoneNumberUtil::E164, &e164);
        util().GetNationalSignificantNumber(number, &national);
        util().GetRegionCodeForNumber(number, &numberRegion);
        return PhoneNumberValidationResult::valid(fromStd(e164), fromStd(numberRegion), fromStd(national));
    }
    if (util().IsPossibleNumber(number))
        return PhoneNumberValidationResult::invalid(QStringLiteral("That number is not a valid ") + name +
                                                        QStringLiteral(" mobile prefix or pattern."),
                                                    hint);
    if (!facts.mobileLengths.isEmpty())
        return PhoneNumberValidationResult::invalid(QStringLiteral("Enter a ") + PhoneNumberValidationHelper::joinLengths(facts.mobileLengths) +
                                                        QStringLiteral("-digit mobile number for ") + name +
                                                        QLatin1Char('.'),
                                                    hint);
    return PhoneNumberValidationResult::invalid(QStringLiteral("Enter a valid mobile number for ") + name +
                                                    QLatin1Char('.'),
                                                hint);
}

} // namespace

extern "C" Q_DECL_EXPORT const PhoneNumberLibraryCalls* orvane_phone_numbers_calls()
{
    static const PhoneNumberLibraryCalls calls{&validate, &tryParseIsoCode, &parseInternational, &mobileLengths};
    return &calls;
}
