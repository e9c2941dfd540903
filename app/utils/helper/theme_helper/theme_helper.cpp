/*
 * Shares one helper, built on first use; preloading loads nothing.
 */
#include "utils/helper/theme_helper/theme_helper.h"

ThemeHelper& ThemeHelper::instance()
{
    static ThemeHelper helper;
    return helper;
}

QCoro::Task<void> ThemeHelper::preloadFonts()
{
    co_return;
}
