#pragma once
// The modes of an agent turn, in this order. An effective mode is never auto.

enum class AiAgentMode { autoMode, agent, plan, debug, multitask, ask };
