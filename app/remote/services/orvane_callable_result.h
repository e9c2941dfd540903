#pragma once
// The reply of one callable endpoint: the decoded reply value (map, list, text,
// number, boolean, or an invalid QVariant for JSON null).

#include <QVariant>

struct OrvaneCallableResult {
    QVariant data;
};
