#pragma once
// The extension host in the application: the question whether a project's
// extension may run its script is a confirmation over the navigator.

#include "services/ide/orvane_extension_host.h"
#include "widgets/common/dialog/orvane_dialogs.h"

class AppOrvaneExtensionHostNeighbours final : public OrvaneExtensionHostNeighbours {
public:
    static inline const QString questionTitle = QStringLiteral("Run this project's extension?");
    static inline const QString questionKind = QStringLiteral("orvaneExtensionProjectScript");

    // Says what a yes covers (the files of the extension's folder as they
    // are now, nothing outside it) and where the script runs.
    static ConfirmDialogOptions question(const OrvaneExtensionScriptQuestion& question);

    QCoro::Task<std::optional<bool>> confirmProjectScript(OrvaneExtensionScriptQuestion question) override;
};

namespace OrvaneExtensionWiring {
// The first call installs the host's neighbours; later calls do nothing.
void ensureWired(OrvaneExtensionHost& host);
} // namespace OrvaneExtensionWiring
