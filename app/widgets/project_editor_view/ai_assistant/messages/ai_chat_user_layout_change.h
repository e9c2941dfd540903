#pragma once
// A row of the transcript changed its layout at the user's request (a block
// expanded or collapsed): the list that holds it stops following the end, so
// the view is not yanked away from what the user opened.

class QWidget;

namespace AiChatUserLayoutChange {
void notify(QWidget* from);
}
