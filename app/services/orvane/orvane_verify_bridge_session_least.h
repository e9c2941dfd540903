#pragma once
// Least form of the editor session behind the bridge's verify answer until the
// assistant controller provides it: no project type (the project's stack file
// or its folder decides), no edited files, no unsaved texts beyond the call's
// own, and file texts read from disk inside the project root.

#include "services/orvane/orvane_verify_bridge_verify_handler.h"

class OrvaneVerifyBridgeSessionLeast final : public OrvaneVerifyBridgeSession {
public:
    std::optional<QString> selectedProjectTypeId() const override { return std::nullopt; }
    QStringList editedFilePathsOfActiveChat() const override { return {}; }
    QCoro::Task<QMap<QString, QString>> contentOverridesForVerify() override;
    std::optional<QString> readFileContent(const QString& projectRoot, const QString& path) const override;
};
