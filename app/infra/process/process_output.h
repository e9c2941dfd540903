#pragma once
// The text a child process printed, as failures and parsers read it.

#include "infra/process/safe_process_helper.h"

// The streams that are not blank, standard output first, joined with "\n".
QString nonBlankProcessOutput(const ProcessResult& result);
