#pragma once
// The three zones of the editor screen, which the IDE settings order and the
// workspace layout arranges.

enum class IdeLayoutZoneId { explorer, editor, ai };
