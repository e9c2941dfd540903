#pragma once
// Least form of bringing a project kept in the older cloud format onto disk,
// until the cloud sync helper that reads that format lands: nothing is
// written, so the folder keeps what it has and the repository starts from it.

#include <QString>

#include <QCoro/QCoroTask>

namespace ProjectCloudLegacyImportLeast {
QCoro::Task<void> importLegacyOntoDisk(QString projectId, QString folder);
} // namespace ProjectCloudLegacyImportLeast
