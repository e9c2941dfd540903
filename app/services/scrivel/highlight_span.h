#pragma once
// A styled text span tree: a node's text is drawn before its children; a
// child without a style takes its parent's.

#include "services/scrivel/editor_text_style.h"

#include <QList>
#include <QString>

#include <optional>

struct HighlightSpan {
    QString text;
    std::optional<EditorTextStyle> style;
    QList<HighlightSpan> children;

    bool operator==(const HighlightSpan&) const = default;

    // The text of the node and its children in reading order.
    QString plainText() const
    {
        QString out = text;
        for (const auto& child : children)
            out += child.plainText();
        return out;
    }
};
