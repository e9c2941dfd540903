#pragma once
// Least form of the integrations catalog inside the settings dialog, until the
// catalog is built: the services a project can connect, each named and
// described, for the live project (or none). Only Firebase connects: its
// card opens the Connect Firebase dialog.

#include "model/project/project_model.h"

#include <QWidget>

#include <optional>

class IntegrationsCatalogLeast : public QWidget {
    Q_OBJECT
public:
    explicit IntegrationsCatalogLeast(const std::optional<ProjectModel>& project, QWidget* parent = nullptr);
};
