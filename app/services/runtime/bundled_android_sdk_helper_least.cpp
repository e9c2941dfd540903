#include "services/runtime/bundled_android_sdk_helper_least.h"

namespace BundledAndroidSdkHelper {

ProcessEnvironment environmentAdditions()
{
    return {};
}

QStringList pathPrefixes()
{
    return {};
}

} // namespace BundledAndroidSdkHelper
