#pragma once
// One inlay hint of a language server: a short label the editor paints at a
// column of a line (an inferred type, a parameter name). Painting only: the
// text, its columns, the caret and hit-testing ignore hints.

#include <QString>
#include <QVariantMap>

#include <optional>

enum class InlayHintKind { type, parameter };

struct InlayHint {
    qint64 line = 0;
    qint64 character = 0;
    QString label;
    InlayHintKind kind = InlayHintKind::type;
    bool paddingLeft = false;
    bool paddingRight = false;

    // Reads one hint of a reply. A value of the wrong type for "position",
    // "line", "character", "kind" or a padding answers none; the caller then
    // drops the whole reply.
    static std::optional<InlayHint> fromLsp(const QVariantMap& map);
    // Every hint of a reply's list, or none when one of them cannot be read.
    static std::optional<QList<InlayHint>> listFromLsp(const QVariant& result);

    // The text the pill shows: the label with a blank on each padded side.
    QString displayText() const;
    bool operator==(const InlayHint&) const = default;
};
