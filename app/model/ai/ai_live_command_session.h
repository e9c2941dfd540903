#pragma once
// A long-running command of a turn and its approval state. Nothing starts
// such commands yet, so a turn's map of them stays empty and every question
// put to it (does a live command run, does one wait for approval) is no.

struct AiLiveCommandSession {
    bool running = false;
    bool awaitingApproval = false;
};
