#pragma once
// Hands a link of the chat's prose to the operating system, which opens it in
// the default browser or mail program. Tests put a fake in its place.

#include <QUrl>

class AiMarkdownLinkOpener {
public:
    virtual ~AiMarkdownLinkOpener() = default;
    virtual void open(const QUrl& url) = 0;

    // The one that asks the desktop.
    static AiMarkdownLinkOpener& desktop();
};
