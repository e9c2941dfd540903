#pragma once
// The render box's semantic tokens: the host's gate that says whether the
// analyzer's highlighting is ready, the request of the tokens of the lines
// around the visible ones (debounced, only the newest answer counts) and the
// merge of an answer into the highlighter the lines are laid out with.

#include "widgets/scrivel/code_area.h"

class CodeFieldSemanticTokens {
public:
    explicit CodeFieldSemanticTokens(CodeFieldRenderer& box);
    ~CodeFieldSemanticTokens();

    void setGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    void setRequester(CodeFieldRenderer::SemanticTokensRequester requester) { m_requester = std::move(requester); }
    // Stops a request waiting for its debounce.
    void detach();

    // Takes the gate's answer; a change (or force) lays the lines out anew.
    void applyGate(bool force);
    // Merges the tokens of a document version; an older one than the last
    // merged is dropped.
    void update(const QList<SemanticToken>& tokens, qint64 version);
    // Asks for the tokens of the lines around a painted range, once per
    // version and range.
    void scheduleVisible(qint64 firstLine, qint64 lastLine);

private:
    bool gateOpen() const { return !m_gate || m_gate(); }

    CodeFieldRenderer& m_box;
    std::function<bool()> m_gate;
    CodeFieldRenderer::SemanticTokensRequester m_requester;
    std::optional<bool> m_ready;
    qint64 m_lastRequestedVersion = -1;
    qint64 m_lastRequestedStartLine = -1;
    qint64 m_lastRequestedEndLine = -1;
    Generation m_requests;
    qint64 m_appliedVersion = -1;
    std::unique_ptr<AppTimer> m_timer;
};
