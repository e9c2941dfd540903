#pragma once
// Texts that come from outside providers (sign-in failures and the like) name
// the product's own AI service before a user reads them. Stand-in until the
// text-input kit lands: the text is returned unchanged.

#include <QString>

namespace OrvaneUserCopy {

QString sanitize(const QString& text, bool preserveProviderNames = false);

} // namespace OrvaneUserCopy
