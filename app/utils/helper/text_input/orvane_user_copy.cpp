/*
 * Passes the text through; the flag does not affect the result.
 */
#include "utils/helper/text_input/orvane_user_copy.h"

namespace OrvaneUserCopy {

QString sanitize(const QString& text, bool)
{
    return text;
}

} // namespace OrvaneUserCopy
