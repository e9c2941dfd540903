/*
 * Holds one process-wide, non-owning pointer that the static methods share through registered(); a
 * later registration replaces the earlier one.
 */
#include "services/ide/workspace_diagnostics_source.h"

namespace {

const WorkspaceDiagnosticsSource*& registered()
{
    static const WorkspaceDiagnosticsSource* source = nullptr;
    return source;
}

} // namespace

const WorkspaceDiagnosticsSource* WorkspaceDiagnosticsSource::current()
{
    return registered();
}

void WorkspaceDiagnosticsSource::registerSource(const WorkspaceDiagnosticsSource* source)
{
    registered() = source;
}

void WorkspaceDiagnosticsSource::unregisterSource(const WorkspaceDiagnosticsSource* source)
{
    // If B registered after A, a late call for A leaves B in place.
    if (registered() == source)
        registered() = nullptr;
}
