#include "utils/helper/ai/ai_cursor_mode_contract.h"

#include <nlohmann/json.hpp>

nlohmann::ordered_json AiCursorModeContract::cursorSubagentDefinitions()
{
    nlohmann::ordered_json research;
    research["description"] = "Read-only deep codebase research \xE2\x80\x94 search, read, summarize findings.";
    research["prompt"] = "You are a Orvane research explorer. Search and read only. Use broad grep, semantic search, and file "
                         "reads. Return concise findings with file paths. Do not edit files.";
    research["model"] = "inherit";
    nlohmann::ordered_json coding;
    coding["description"] =
        "Implements one independent coding sub-task end-to-end (explore \xE2\x86\x92 edit \xE2\x86\x92 verify).";
    coding["prompt"] = "You are a focused Orvane coding worker. Complete only the assigned sub-task. Explore target files "
                       "before editing. Prefer StrReplace on existing files. Verify before finishing. Do not start "
                       "unrelated work.";
    coding["model"] = "inherit";
    nlohmann::ordered_json definitions;
    definitions["explore"] = research;
    definitions["generalPurpose"] = coding;
    definitions["explorer"] = research;
    definitions["worker"] = coding;
    return definitions;
}
