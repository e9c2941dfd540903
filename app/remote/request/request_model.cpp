/*
 * Sets a new request's defaults; callers may overwrite both public members.
 */
#include "remote/request/request_model.h"

#include "infra/app_constant/app_constant.h"

RequestModel::RequestModel() : url(AppConstant::apiBaseUrl())
{
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
}
