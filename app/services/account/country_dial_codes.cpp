/*
 * Answers questions about country names, ISO codes and dial codes from one table compiled into the
 * program. On first use the table becomes a list of Qt strings, and a hash from ISO code to list
 * position is built over it; both then stay unchanged, so pointers into the list remain valid.
 * Lookups by ISO code use the hash, while resolving a dial code and searching walk the list in
 * table order. Dial codes are compared as text, so free input is first brought to the table's
 * form. Where countries share a code, a name or a small table of preferences decides.
 */
#include "services/account/country_dial_codes.h"

#include <QHash>

namespace {

// Plain UTF-16 pointers, so that the whole table can be constexpr and still hold names such as
// "Côte d'Ivoire". The QString forms are made once, in countries().
struct Row {
    // Two upper-case letters. byIso upper-cases what it is given, so a lower-case entry here would
    // never be found.
    const char16_t* isoCode;
    const char16_t* name;
    // A plus sign and digits without blanks or hyphens, the form normalizeDialCode produces. Area
    // codes are left out, which is why so many rows share "+1".
    const char16_t* dialCode;
};

// Sorted by name in code-unit order; the picker lists them in this order.
constexpr Row countryRows[] = {
    {u"AF", u"Afghanistan", u"+93"},
    {u"AL", u"Albania", u"+355"},
    {u"DZ", u"Algeria", u"+213"},
    {u"AS", u"American Samoa", u"+1"},
    {u"AD", u"Andorra", u"+376"},
    {u"AO", u"Angola", u"+244"},
    {u"AI", u"Anguilla", u"+1"},
    {u"AG", u"Antigua and Barbuda", u"+1"},
    {u"AR", u"Argentina", u"+54"},
    {u"AM", u"Armenia", u"+374"},
    {u"AW", u"Aruba", u"+297"},
    {u"AU", u"Australia", u"+61"},
    {u"AT", u"Austria", u"+43"},
    {u"AZ", u"Azerbaijan", u"+994"},
    {u"BS", u"Bahamas", u"+1"},
    {u"BH", u"Bahrain", u"+973"},
    {u"BD", u"Bangladesh", u"+880"},
    {u"BB", u"Barbados", u"+1"},
    {u"BY", u"Belarus", u"+375"},
    {u"BE", u"Belgium", u"+32"},
    {u"BZ", u"Belize", u"+501"},
    {u"BJ", u"Benin", u"+229"},
    {u"BM", u"Bermuda", u"+1"},
    {u"BT", u"Bhutan", u"+975"},
    {u"BO", u"Bolivia", u"+591"},
    {u"BA", u"Bosnia and Herzegovina", u"+387"},
    {u"BW", u"Botswana", u"+267"},
    {u"BR", u"Brazil", u"+55"},
    {u"VG", u"British Virgin Islands", u"+1"},
    {u"BN", u"Brunei", u"+673"},
    {u"BG", u"Bulgaria", u"+359"},
    {u"BF", u"Burkina Faso", u"+226"},
    {u"BI", u"Burundi", u"+257"},
    {u"KH", u"Cambodia", u"+855"},
    {u"CM", u"Cameroon", u"+237"},
    {u"CA", u"Canada", u"+1"},
    {u"CV", u"Cape Verde", u"+238"},
    {u"BQ", u"Caribbean Netherlands", u"+599"},
    {u"KY", u"Cayman Islands", u"+1"},
    {u"CF", u"Central African Republic", u"+236"},
    {u"TD", u"Chad", u"+235"},
    {u"CL", u"Chile", u"+56"},
    {u"CN", u"China", u"+86"},
    {u"CO", u"Colombia", u"+57"},
    {u"KM", u"Comoros", u"+269"},
    {u"CG", u"Congo", u"+242"},
    {u"CD", u"Congo (DRC)", u"+243"},
    {u"CK", u"Cook Islands", u"+682"},
    {u"CR", u"Costa Rica", u"+506"},
    {u"HR", u"Croatia", u"+385"},
    {u"CU", u"Cuba", u"+53"},
    {u"CW", u"Curaçao", u"+599"},
    {u"CY", u"Cyprus", u"+357"},
    {u"CZ", u"Czechia", u"+420"},
    {u"CI", u"Côte d'Ivoire", u"+225"},
    {u"DK", u"Denmark", u"+45"},
    {u"DJ", u"Djibouti", u"+253"},
    {u"DM", u"Dominica", u"+1"},
    {u"DO", u"Dominican Republic", u"+1"},
    {u"EC", u"Ecuador", u"+593"},
    {u"EG", u"Egypt", u"+20"},
    {u"SV", u"El Salvador", u"+503"},
    {u"GQ", u"Equatorial Guinea", u"+240"},
    {u"ER", u"Eritrea", u"+291"},
    {u"EE", u"Estonia", u"+372"},
    {u"SZ", u"Eswatini", u"+268"},
    {u"ET", u"Ethiopia", u"+251"},
    {u"FO", u"Faroe Islands", u"+298"},
    {u"FJ", u"Fiji", u"+679"},
    {u"FI", u"Finland", u"+358"},
    {u"FR", u"France", u"+33"},
    {u"GF", u"French Guiana", u"+594"},
    {u"PF", u"French Polynesia", u"+689"},
    {u"GA", u"Gabon", u"+241"},
    {u"GM", u"Gambia", u"+220"},
    {u"GE", u"Georgia", u"+995"},
    {u"DE", u"Germany", u"+49"},
    {u"GH", u"Ghana", u"+233"},
    {u"GI", u"Gibraltar", u"+350"},
    {u"GR", u"Greece", u"+30"},
    {u"GL", u"Greenland", u"+299"},
    {u"GD", u"Grenada", u"+1"},
    {u"GP", u"Guadeloupe", u"+590"},
    {u"GU", u"Guam", u"+1"},
    {u"GT", u"Guatemala", u"+502"},
    {u"GG", u"Guernsey", u"+44"},
    {u"GN", u"Guinea", u"+224"},
    {u"GW", u"Guinea-Bissau", u"+245"},
    {u"GY", u"Guyana", u"+592"},
    {u"HT", u"Haiti", u"+509"},
    {u"HN", u"Honduras", u"+504"},
    {u"HK", u"Hong Kong", u"+852"},
    {u"HU", u"Hungary", u"+36"},
    {u"IS", u"Iceland", u"+354"},
    {u"IN", u"India", u"+91"},
    {u"ID", u"Indonesia", u"+62"},
    {u"IR", u"Iran", u"+98"},
    {u"IQ", u"Iraq", u"+964"},
    {u"IE", u"Ireland", u"+353"},
    {u"IM", u"Isle of Man", u"+44"},
    {u"IL", u"Israel", u"+972"},
    {u"IT", u"Italy", u"+39"},
    {u"JM", u"Jamaica", u"+1"},
    {u"JP", u"Japan", u"+81"},
    {u"JE", u"Jersey", u"+44"},
    {u"JO", u"Jordan", u"+962"},
    {u"KZ", u"Kazakhstan", u"+7"},
    {u"KE", u"Kenya", u"+254"},
    {u"KI", u"Kiribati", u"+686"},
    {u"XK", u"Kosovo", u"+383"},
    {u"KW", u"Kuwait", u"+965"},
    {u"KG", u"Kyrgyzstan", u"+996"},
    {u"LA", u"Laos", u"+856"},
    {u"LV", u"Latvia", u"+371"},
    {u"LB", u"Lebanon", u"+961"},
    {u"LS", u"Lesotho", u"+266"},
    {u"LR", u"Liberia", u"+231"},
    {u"LY", u"Libya", u"+218"},
    {u"LI", u"Liechtenstein", u"+423"},
    {u"LT", u"Lithuania", u"+370"},
    {u"LU", u"Luxembourg", u"+352"},
    {u"MO", u"Macau", u"+853"},
    {u"MG", u"Madagascar", u"+261"},
    {u"MW", u"Malawi", u"+265"},
    {u"MY", u"Malaysia", u"+60"},
    {u"MV", u"Maldives", u"+960"},
    {u"ML", u"Mali", u"+223"},
    {u"MT", u"Malta", u"+356"},
    {u"MH", u"Marshall Islands", u"+692"},
    {u"MQ", u"Martinique", u"+596"},
    {u"MR", u"Mauritania", u"+222"},
    {u"MU", u"Mauritius", u"+230"},
    {u"YT", u"Mayotte", u"+262"},
    {u"MX", u"Mexico", u"+52"},
    {u"FM", u"Micronesia", u"+691"},
    {u"MD", u"Moldova", u"+373"},
    {u"MC", u"Monaco", u"+377"},
    {u"MN", u"Mongolia", u"+976"},
    {u"ME", u"Montenegro", u"+382"},
    {u"MS", u"Montserrat", u"+1"},
    {u"MA", u"Morocco", u"+212"},
    {u"MZ", u"Mozambique", u"+258"},
    {u"MM", u"Myanmar", u"+95"},
    {u"NA", u"Namibia", u"+264"},
    {u"NR", u"Nauru", u"+674"},
    {u"NP", u"Nepal", u"+977"},
    {u"NL", u"Netherlands", u"+31"},
    {u"NC", u"New Caledonia", u"+687"},
    {u"NZ", u"New Zealand", u"+64"},
    {u"NI", u"Nicaragua", u"+505"},
    {u"NE", u"Niger", u"+227"},
    {u"NG", u"Nigeria", u"+234"},
    {u"NU", u"Niue", u"+683"},
    {u"KP", u"North Korea", u"+850"},
    {u"MK", u"North Macedonia", u"+389"},
    {u"MP", u"Northern Mariana Islands", u"+1"},
    {u"NO", u"Norway", u"+47"},
    {u"OM", u"Oman", u"+968"},
    {u"PK", u"Pakistan", u"+92"},
    {u"PW", u"Palau", u"+680"},
    {u"PS", u"Palestine", u"+970"},
    {u"PA", u"Panama", u"+507"},
    {u"PG", u"Papua New Guinea", u"+675"},
    {u"PY", u"Paraguay", u"+595"},
    {u"PE", u"Peru", u"+51"},
    {u"PH", u"Philippines", u"+63"},
    {u"PL", u"Poland", u"+48"},
    {u"PT", u"Portugal", u"+351"},
    {u"PR", u"Puerto Rico", u"+1"},
    {u"QA", u"Qatar", u"+974"},
    {u"RO", u"Romania", u"+40"},
    {u"RU", u"Russia", u"+7"},
    {u"RW", u"Rwanda", u"+250"},
    {u"RE", u"Réunion", u"+262"},
    {u"KN", u"Saint Kitts and Nevis", u"+1"},
    {u"LC", u"Saint Lucia", u"+1"},
    {u"VC", u"Saint Vincent and the Grenadines", u"+1"},
    {u"WS", u"Samoa", u"+685"},
    {u"SM", u"San Marino", u"+378"},
    {u"SA", u"Saudi Arabia", u"+966"},
    {u"SN", u"Senegal", u"+221"},
    {u"RS", u"Serbia", u"+381"},
    {u"SC", u"Seychelles", u"+248"},
    {u"SL", u"Sierra Leone", u"+232"},
    {u"SG", u"Singapore", u"+65"},
    {u"SX", u"Sint Maarten", u"+1"},
    {u"SK", u"Slovakia", u"+421"},
    {u"SI", u"Slovenia", u"+386"},
    {u"SB", u"Solomon Islands", u"+677"},
    {u"SO", u"Somalia", u"+252"},
    {u"ZA", u"South Africa", u"+27"},
    {u"KR", u"South Korea", u"+82"},
    {u"SS", u"South Sudan", u"+211"},
    {u"ES", u"Spain", u"+34"},
    {u"LK", u"Sri Lanka", u"+94"},
    {u"SD", u"Sudan", u"+249"},
    {u"SR", u"Suriname", u"+597"},
    {u"SE", u"Sweden", u"+46"},
    {u"CH", u"Switzerland", u"+41"},
    {u"SY", u"Syria", u"+963"},
    {u"ST", u"São Tomé and Príncipe", u"+239"},
    {u"TW", u"Taiwan", u"+886"},
    {u"TJ", u"Tajikistan", u"+992"},
    {u"TZ", u"Tanzania", u"+255"},
    {u"TH", u"Thailand", u"+66"},
    {u"TL", u"Timor-Leste", u"+670"},
    {u"TG", u"Togo", u"+228"},
    {u"TK", u"Tokelau", u"+690"},
    {u"TO", u"Tonga", u"+676"},
    {u"TT", u"Trinidad and Tobago", u"+1"},
    {u"TN", u"Tunisia", u"+216"},
    {u"TR", u"Turkey", u"+90"},
    {u"TM", u"Turkmenistan", u"+993"},
    {u"TC", u"Turks and Caicos Islands", u"+1"},
    {u"TV", u"Tuvalu", u"+688"},
    {u"VI", u"U.S. Virgin Islands", u"+1"},
    {u"UG", u"Uganda", u"+256"},
    {u"UA", u"Ukraine", u"+380"},
    {u"AE", u"United Arab Emirates", u"+971"},
    {u"GB", u"United Kingdom", u"+44"},
    {u"US", u"United States", u"+1"},
    {u"UY", u"Uruguay", u"+598"},
    {u"UZ", u"Uzbekistan", u"+998"},
    {u"VU", u"Vanuatu", u"+678"},
    {u"VA", u"Vatican City", u"+39"},
    {u"VE", u"Venezuela", u"+58"},
    {u"VN", u"Vietnam", u"+84"},
    {u"WF", u"Wallis and Futuna", u"+681"},
    {u"YE", u"Yemen", u"+967"},
    {u"ZM", u"Zambia", u"+260"},
    {u"ZW", u"Zimbabwe", u"+263"},
    {u"AX", u"Åland Islands", u"+358"},
};

// Stops the build when a row is added or removed without adjusting countryCount in the class.
static_assert(std::size(countryRows) == CountryDialCodes::countryCount);

// The country meant when only a shared dial code is known (and +61, whose
// only row is Australia).
struct Preferred {
    // Must be spelled as in countryRows, since the two are compared as text.
    const char16_t* dialCode;
    const char16_t* isoCode;
};
// Without these entries the first sharing row by name would win: American Samoa for +1, Kazakhstan
// for +7, Guernsey for +44, Mayotte for +262 and Caribbean Netherlands for +599.
constexpr Preferred preferredCountries[] = {
    {u"+1", u"US"},   {u"+7", u"RU"},   {u"+39", u"IT"},  {u"+44", u"GB"},
    {u"+61", u"AU"},  {u"+262", u"RE"}, {u"+358", u"FI"}, {u"+599", u"CW"},
};

QString preferredIsoFor(const QString& dialCode)
{
    for (const Preferred& entry : preferredCountries)
        if (dialCode == QString::fromUtf16(entry.dialCode))
            return QString::fromUtf16(entry.isoCode);
    // An empty string means that the code has no preference; resolveIsoCode tests for it and goes
    // on to its next rule.
    return {};
}

// Holds positions in countries(), so it is valid only for that list in that order.
const QHash<QString, qsizetype>& indexByIso()
{
    // Built once, on the first call, and it calls countries() while doing so. countries() must
    // therefore never use this index, or the two initialisations would wait on each other.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> built;
        const QList<CountryDialCode>& all = CountryDialCodes::countries();
        // ISO codes have to be unique in the table: for a repeated one, insert would keep only the
        // later row's position.
        for (qsizetype i = 0; i < all.size(); ++i)
            built.insert(all.at(i).isoCode, i);
        return built;
    }();
    return index;
}

} // namespace

const QList<CountryDialCode>& CountryDialCodes::countries()
{
    // Initialised on first use, so other static objects can call this at any time during start-up.
    // Callers get a reference to the one shared list, not a copy.
    static const QList<CountryDialCode> all = [] {
        QList<CountryDialCode> built;
        built.reserve(countryCount);
        for (const Row& row : countryRows)
            built.append({QString::fromUtf16(row.isoCode), QString::fromUtf16(row.name), QString::fromUtf16(row.dialCode)});
        return built;
    }();
    return all;
}

// Null for an empty or unknown code. The row belongs to the static list, so the caller may keep
// the pointer but must not delete it.
const CountryDialCode* CountryDialCodes::byIso(const QString& isoCode)
{
    if (isoCode.isEmpty())
        return nullptr;
    // "de" finds Germany, but " DE" finds nothing: the case is evened out here, blanks are not.
    const auto found = indexByIso().constFind(isoCode.toUpper());
    return found == indexByIso().constEnd() ? nullptr : &countries().at(found.value());
}

QString CountryDialCodes::dialCodeForIso(const QString& isoCode)
{
    const CountryDialCode* row = byIso(isoCode);
    // An unknown code gives "+1", which matches the "US" that resolveIsoCode falls back to. A
    // caller who must tell an unknown code from a real "+1" has to use byIso.
    return row ? row->dialCode : QStringLiteral("+1");
}

// The result is never empty and always starts with a plus sign. splitPhoneNumber relies on this
// when it cuts off the first character, and resolveIsoCode takes a length of one as "no code
// given".
QString CountryDialCodes::normalizeDialCode(const std::optional<QString>& dialCode)
{
    const QString trimmed = dialCode ? dialCode->trimmed() : QString();
    if (trimmed.isEmpty())
        return QStringLiteral("+");
    QString kept;
    // Compares with '0' to '9' instead of using QChar::isDigit, which also accepts digits of other
    // scripts that could never match the table. "(45) 12-3" keeps 45123 and becomes "+45123".
    for (const QChar c : trimmed)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            kept.append(c);
    // Only a missing leading plus sign is added; text without any digit, such as "abc", ends as a
    // bare "+".
    if (!kept.startsWith(QLatin1Char('+')))
        kept.prepend(QLatin1Char('+'));
    return kept;
}

// Rules from strongest to weakest: a dial code with one country, the name among the countries
// sharing the code, the preferred country, the first sharing row, the name alone, and last US.
// "+1" with "canada" gives CA, "+1" alone gives US. The result is never empty.
QString CountryDialCodes::resolveIsoCode(const std::optional<QString>& dialCode, const std::optional<QString>& countryName)
{
    const QString code = normalizeDialCode(dialCode);
    const QString name = countryName ? countryName->trimmed().toLower() : QString();

    // A bare "+" carries no code, so only the name can decide then.
    if (code.size() > 1) {
        QList<const CountryDialCode*> sharing;
        for (const CountryDialCode& row : countries())
            if (row.dialCode == code)
                sharing.append(&row);
        // A code with one country outweighs the name: "+45" gives DK even when the name says
        // France.
        if (sharing.size() == 1)
            return sharing.first()->isoCode;
        // The name is looked for only among the countries sharing the code, as a whole and
        // ignoring case: "+44" with "jersey" gives JE. A name that fits none of them is passed
        // over.
        if (!name.isEmpty())
            for (const CountryDialCode* row : sharing)
                if (row->name.toLower() == name)
                    return row->isoCode;
        if (const QString preferred = preferredIsoFor(code); !preferred.isEmpty())
            return preferred;
        // A shared code without an entry in preferredCountries falls to its first row in name
        // order.
        if (!sharing.isEmpty())
            return sharing.first()->isoCode;
    }
    // Reached without a code or with one the table does not know, so "+999" with "Norway" still
    // gives NO.
    if (name.isEmpty())
        return QStringLiteral("US");
    for (const CountryDialCode& row : countries())
        if (row.name.toLower() == name)
            return row.isoCode;
    return QStringLiteral("US");
}

QList<CountryDialCode> CountryDialCodes::filterCountries(const QString& query)
{
    const QString needle = query.trimmed().toLower();
    // A blank query shows the whole list. QList shares its data implicitly, so returning it by
    // value copies no rows.
    if (needle.isEmpty())
        return countries();
    // The digits are gathered from anywhere in the query, so "+4 5" searches for 45 and finds both
    // +45 and +245. Without this, a blank or a hyphen typed in a dial code would prevent a match.
    QString digits;
    for (const QChar c : needle)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);

    QList<CountryDialCode> found;
    for (const CountryDialCode& row : countries()) {
        // A dial code that starts with the digits also contains them, so one
        // containment test covers both ways a dial code can match.
        const bool byDialCode = !digits.isEmpty() && row.dialCode.contains(digits);
        // One hit is enough, and rows stay in table order without ranking: "us" finds the United
        // States by ISO code, but Australia and Austria, by name, come before it.
        if (row.name.toLower().contains(needle) || row.isoCode.toLower().contains(needle) || byDialCode)
            found.append(row);
    }
    return found;
}

QString CountryDialCodes::flagEmoji(const QString& isoCode)
{
    const QString code = isoCode.trimmed().toUpper();
    // Only the length is checked. That both characters are letters from A to Z is up to the
    // caller.
    if (code.size() != 2)
        return {};
    // Regional indicator symbols: 'A' (0x41) + 127397 = U+1F1E6.
    constexpr char32_t offset = 127397;
    // For "DE": 'D' is 68 and gives 127465 (U+1F1E9), 'E' is 69 and gives 127466 (U+1F1EA). Fonts
    // that support it draw the pair as one flag.
    const char32_t symbols[2] = {char32_t(code.at(0).unicode()) + offset, char32_t(code.at(1).unicode()) + offset};
    // Both symbols lie beyond the 16-bit range, so each takes a surrogate pair and the returned
    // string has a size of four, not two.
    return QString::fromUcs4(symbols, 2);
}
