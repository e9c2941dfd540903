#pragma once
// The create wizard's advanced options, each the trimmed text of its field
// (empty when the field is blank).

#include <QString>

struct CreateProjectProvisionOptions {
    QString bundleId;
    QString websiteUrl;
};
