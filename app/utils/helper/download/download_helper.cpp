/*
 * The coroutine ignores the address and completes with no path.
 */
#include "utils/helper/download/download_helper.h"

QCoro::Task<std::optional<QString>> DownloadHelper::downloadFile(QString)
{
    co_return std::nullopt;
}
