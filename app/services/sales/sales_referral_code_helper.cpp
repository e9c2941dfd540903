// Sales referral codes: eight characters of A-Z and 0-9 without the look-alikes 0, O, 1 and I.
#include "services/sales/sales_referral_code_helper.h"

std::optional<QString> SalesReferralCodeHelper::normalize(const QString& text)
{
    QString code;
    for (const QChar c : text.trimmed().toUpper()) {
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (letter || digit)
            code.append(c);
    }
    if (code.size() != codeLength)
        return std::nullopt;
    for (const QChar c : code)
        if (c == QLatin1Char('0') || c == QLatin1Char('O') || c == QLatin1Char('1') || c == QLatin1Char('I'))
            return std::nullopt;
    return code;
}
