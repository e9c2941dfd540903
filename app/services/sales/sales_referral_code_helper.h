#pragma once
// Sales referral codes: eight characters of A-Z and 0-9 without the look-alikes
// 0, O, 1 and I.

#include <QString>

#include <optional>

class SalesReferralCodeHelper {
public:
    static constexpr int codeLength = 8;

    // The text trimmed, in upper case, with everything but A-Z and 0-9 removed;
    // none unless exactly eight characters remain and none is 0, O, 1 or I.
    static std::optional<QString> normalize(const QString& text);

    SalesReferralCodeHelper() = delete;
};
