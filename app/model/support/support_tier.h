#pragma once
// The support level of a project. The support desk (billing of support plans,
// tickets) builds on it; the project document only stores it.

#include <QString>

#include <optional>

enum class SupportTier { free, premium };

// "premium" in any letter case is premium; everything else, none included, is free.
inline SupportTier supportTierFromString(const std::optional<QString>& text)
{
    return text && text->toLower() == QLatin1String("premium") ? SupportTier::premium : SupportTier::free;
}

inline QString supportTierText(SupportTier tier)
{
    return tier == SupportTier::premium ? QStringLiteral("premium") : QStringLiteral("free");
}
