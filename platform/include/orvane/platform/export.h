/*
 * Exports marked symbols when building the library, imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(ORVANE_PLATFORM_LIBRARY)
#define ORVANE_PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define ORVANE_PLATFORM_EXPORT Q_DECL_IMPORT
#endif
