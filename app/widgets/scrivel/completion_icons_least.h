#pragma once
// Stand-in for the editor library's start-up registering the completion
// kind icons: the first editor control registers them once, so the list's
// family icons show before that start-up exists.

void ensureCompletionIconsRegistered();
