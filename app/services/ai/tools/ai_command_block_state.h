#pragma once
// What a command card of the work log shows, derived from the command as the
// message carries it and whether the card is live: its outcome (an exit code
// in the output decides before any words do), its status mark, title,
// summary and output text, and when it opens by itself. Pure functions.

#include "model/ai/ai_activity_item.h"

#include <QString>

#include <optional>

struct AiCommandBlockState {
    enum class Mark { none, spinner, success, failure, chevron };

    std::optional<int> exitCode;
    bool looksFailed = false;
    bool running = false;
    bool failed = false;
    bool succeeded = false;
    bool expandable = false;
    bool showsResult = false;
    QString title;
    QString summary; // "3 commands", empty for one
    QString outputText;
    Mark mark = Mark::none;

    static AiCommandBlockState of(const AiCommandActivity& command, bool live);

    // Which rule, when the card receives new inputs while collapsed, opens it
    // after the frame: a failure with more than one output line, else a
    // command still running or with any output.
    enum class AutoExpand { none, onFailure, whileActive };
    static AutoExpand autoExpand(const AiCommandActivity& command, bool live, bool expanded);
};

// The turn's status line while a command waits for approval reads
// "Continuing…"; every other label (and none) is left as it is.
class AiCommandStatusLabel {
public:
    static std::optional<QString> resolve(const std::optional<QString>& label);
};
