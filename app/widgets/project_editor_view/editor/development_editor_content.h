#pragma once
// Which text the code editor shows and where the user's edits go. Stand-in
// until content resolution and saving land: the session's unsaved edit, then
// the seeded text, then the file on disk (or the outside file); edits become
// the session's unsaved edit of the path. No cache, no debounced disk save.

#include <QString>

class ControllerIdeSession;

namespace DevelopmentEditorContent {

QString resolveEditorContent(const ControllerIdeSession& session, const QString& path);
void onCodeChanged(ControllerIdeSession& session, const QString& text, const QString& path);

} // namespace DevelopmentEditorContent
