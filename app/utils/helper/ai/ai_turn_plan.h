#pragma once
// The plan of one turn, as far as the skill resolver reads it.

struct AiTurnPlan {
    bool designBriefRequired = false;
};
