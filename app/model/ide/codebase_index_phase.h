#pragma once
// The phase of the coding agent's codebase index, kept by the index controller
// and shown through the IDE session.

enum class CodebaseIndexPhase { idle, indexing, ready, error };
