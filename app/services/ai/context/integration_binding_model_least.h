#pragma once
// Stand-in for the project's linked Firebase binding until the integrations
// service brings the full model: only the two fields the prompt overlays read.

#include <QString>

struct IntegrationBindingModel {
    QString resourceId;   // the bound Firebase project id; blank means not linked
    QString resourceName; // display name, optional
};
