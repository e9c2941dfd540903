#pragma once
// Texts that come from outside providers (sign-in failures and the like) name
// the product's own AI service before a user reads them.

#include <QString>

namespace OrvaneUserCopy {

// Replaces, case-sensitively and longest name first, every provider name of the
// AI service by "Orvane AI"; with `preserveProviderNames` the text is unchanged.
QString sanitize(const QString& text, bool preserveProviderNames = false);

} // namespace OrvaneUserCopy
