#include "widgets/common/orvane_dialog/orvane_confirm_dialog.h"

#include "infra/navigation_service/app_navigator.h"
#include "infra/navigation_service/navigation_service.h"

#include <QPointer>

QCoro::Task<bool> showNavigatorConfirmDialog(QWidget* context, OrvaneConfirmDialogRequest request)
{
    QPointer<QObject> navigatorObject = NavigationService::navigatorKey().currentContext();
    AppNavigator* navigator = NavigationService::navigatorKey().currentState();
    const quint64 routeId = navigator ? navigator->pushPopup(request.routeName) : 0;

    // A named task: temporaries inside a co_await expression are not reliably
    // destroyed exactly once by every compiler.
    QCoro::Task<bool> answer = showOrvaneConfirmDialog(context, std::move(request));
    const bool confirmed = co_await answer;

    if (navigator && navigatorObject)
        navigator->removePopup(routeId);
    co_return confirmed;
}
