#pragma once
// One diagnostic of a language server: severity (1 error, 2 warning,
// 3 information, 4 hint), its range as the server sent it ({"start": {"line",
// "character"}, "end": {...}}), the message and the server's raw map.

#include <QString>
#include <QVariantMap>

struct LspErrors {
    int severity = 1;
    QVariantMap range;
    QString message;
    QVariantMap raw;
};
