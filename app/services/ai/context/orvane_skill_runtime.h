#pragma once
// The skills side of one program run: the token estimates with their learned
// calibration (the assistant's budget counts with them too), the skill texts in
// RAM, their section index, the open project's preload of them and the standing
// instruction built from the index. The program makes one (the
// `orvaneSkillRuntime` provider of the container) and hands its parts to their
// users; a test makes its own.
//
// UI thread only.

#include "services/ai/context/orvane_skill_content_loader.h"
#include "services/ai/context/orvane_skill_project_loader.h"
#include "services/ai/context/orvane_skill_section_index.h"
#include "services/ai/context/orvane_skill_system_prompt.h"
#include "services/ai/core/ai_token_estimator.h"

class OrvaneSkillRuntime {
public:
    OrvaneSkillRuntime() = default;
    OrvaneSkillRuntime(const OrvaneSkillRuntime&) = delete;
    OrvaneSkillRuntime& operator=(const OrvaneSkillRuntime&) = delete;

    AiTokenEstimator& tokens() { return m_tokens; }
    OrvaneSkillContentLoader& loader() { return m_loader; }
    OrvaneSkillSectionIndex& index() { return m_index; }
    OrvaneSkillProjectLoader& projectLoader() { return m_projectLoader; }
    OrvaneSkillSystemPrompt& prompt() { return m_prompt; }

private:
    AiTokenEstimator m_tokens;
    OrvaneSkillContentLoader m_loader;
    OrvaneSkillSectionIndex m_index{m_loader, m_tokens};
    OrvaneSkillProjectLoader m_projectLoader{m_loader, m_index};
    OrvaneSkillSystemPrompt m_prompt{m_index};
};
