/*
 * Ignores both arguments and returns at once, with no effect.
 */
#include "services/ide/orvane_extension_host_least.h"

void IntegrationStatusLeast::refresh(const QString&, const ProjectModel&) {}
