#pragma once
// The application's wiring: how the container makes each controller that
// needs other features. A controller declares small interfaces for what it
// needs of its neighbours; this folder, above every other controller folder,
// holds their real implementations (each reads the container's controllers
// when it is asked, so it may be made before they exist) and hands them over.
// No controller it wires includes this folder, so none leans back on another
// through it. The program's start installs it (AppMain::installProviders);
// a test that makes a controller itself hands it fakes instead.

#include "model/support/support_access_mode.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ProviderContainer;
class QObject;

namespace AppWiring {

// Defines, for every such provider of `container`, how its controller is made.
void install(ProviderContainer& container);

// The support access mode dialog lives in the UI layer, which installs it
// here at start; until then staff get client access.
using SupportAccessModeDialog = std::function<QCoro::Task<std::optional<SupportAccessMode>>(QObject* context)>;
void setSupportAccessModeDialog(SupportAccessModeDialog dialog);

// The UI layer installs how the account's snack bars are shown; until then
// its messages are only printed.
using AccountMessagePresenter = std::function<void(QObject* context, const QString& text)>;
void setAccountMessagePresenter(AccountMessagePresenter presenter);

} // namespace AppWiring
