#pragma once
// Fakes of what the document's language session asks of the editor host and
// of the control that draws its popups.

#include "services/scrivel/language_session.h"

// Each gate answers its flag; all start ready.
struct FakeLanguageGates final : ScrivelLanguageGates {
    bool highlighting = true;
    bool analysis = true;
    bool definitionLinks = true;
    bool semanticHighlightingReady() const override { return highlighting; }
    bool analysisReady() const override { return analysis; }
    bool definitionLinksReady() const override { return definitionLinks; }
};

// A suggestion list that is drawn: a request for suggestions asks the server
// at the caret; code-action requests are counted.
struct FakeLanguageDisplay final : ScrivelLanguageDisplay {
    explicit FakeLanguageDisplay(ScrivelLanguageSession& session) : session(session) {}
    void suggest() override { session.requestCompletionsAtCursor(); }
    void showCodeActions() override { ++codeActionRequests; }
    ScrivelLanguageSession& session;
    int codeActionRequests = 0;
};
