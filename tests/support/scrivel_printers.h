#pragma once
// Readable GoogleTest output for the editor's positions (values, failure
// messages and traces).

#include "services/scrivel/text_position.h"

#include <ostream>

namespace ScrivelPositions {

inline std::ostream& operator<<(std::ostream& os, const Offset<ScalarTag>& offset)
{
    return os << "scalar " << offset.value();
}

inline std::ostream& operator<<(std::ostream& os, const Offset<Utf16Tag>& offset)
{
    return os << "utf16 " << offset.value();
}

} // namespace ScrivelPositions
