/*
 * Turns the inlay hints of a language server's reply, already parsed into QVariants, into
 * InlayHint values. listFromLsp passes each map of the list to fromLsp, which checks the types of
 * the fields before it fills a hint. An empty optional means a malformed reply and travels up to
 * the caller, which is not the same as an empty list.
 */
#include "services/scrivel/inlay_hint.h"

#include <QVariantList>

namespace {

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double: {
        // JSON numbers arrive as doubles; a whole one is an int.
        const double number = value.toDouble();
        // The round trip through qint64 drops a fraction: 3.0 comes back equal and passes, 3.5
        // comes back as 3 and fails.
        return number == double(qint64(number));
    }
    default:
        return false;
    }
}

bool isAbsent(const QVariant& value)
{
    // Covers both a key missing from the map, which value() gives as an invalid QVariant, and an
    // explicit JSON null.
    return !value.isValid() || value.isNull();
}

// A bool, false when absent or null; none for any other type.
std::optional<bool> optionalBool(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return false;
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QString labelOf(const QVariant& label)
{
    // A label is a plain string or a list of parts whose texts are joined: "a" and {"value": "b"}
    // give "ab". Anything else adds nothing, so a missing label leaves the text empty and does not
    // reject the hint.
    if (label.typeId() == QMetaType::QString)
        return label.toString();
    if (label.typeId() != QMetaType::QVariantList)
        return {};
    QString text;
    for (const QVariant& part : label.toList()) {
        if (part.typeId() == QMetaType::QString) {
            text += part.toString();
        } else if (part.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = part.toMap();
            const QVariant value = map.value(QStringLiteral("value"));
            if (value.typeId() == QMetaType::QString)
                text += value.toString();
        }
    }
    return text;
}

} // namespace

std::optional<InlayHint> InlayHint::fromLsp(const QVariantMap& map)
{
    const QVariant position = map.value(QStringLiteral("position"));
    if (position.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap at = position.toMap();
    const QVariant line = at.value(QStringLiteral("line"));
    const QVariant character = at.value(QStringLiteral("character"));
    // A missing line or character is an invalid QVariant, so it fails here as well; unlike the
    // kind and the paddings, the position has no default.
    if (!isInteger(line) || !isInteger(character))
        return std::nullopt;
    const QVariant kind = map.value(QStringLiteral("kind"));
    if (!isAbsent(kind) && !isInteger(kind))
        return std::nullopt;
    // A label part's "location" must be a map or null.
    const QVariant label = map.value(QStringLiteral("label"));
    if (label.typeId() == QMetaType::QVariantList) {
        for (const QVariant& part : label.toList()) {
            if (part.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariant location = part.toMap().value(QStringLiteral("location"));
            if (!isAbsent(location) && location.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
        }
    }
    const std::optional<bool> left = optionalBool(map, QStringLiteral("paddingLeft"));
    const std::optional<bool> right = optionalBool(map, QStringLiteral("paddingRight"));
    // This tests whether the optionals hold a value, not the bools in them: a padding of false
    // passes, a padding of "yes" rejects the hint.
    if (!left || !right)
        return std::nullopt;
    InlayHint hint;
    hint.line = line.toLongLong();
    hint.character = character.toLongLong();
    hint.label = labelOf(label);
    // In the protocol 1 is a type and 2 a parameter. An absent kind counts as a type, and any
    // integer other than 1 as a parameter.
    hint.kind = (isAbsent(kind) || kind.toLongLong() == 1) ? InlayHintKind::type : InlayHintKind::parameter;
    hint.paddingLeft = *left;
    hint.paddingRight = *right;
    return hint;
}

std::optional<QList<InlayHint>> InlayHint::listFromLsp(const QVariant& result)
{
    QList<InlayHint> hints;
    // A reply that is not a list, such as null, means no hints and is no error.
    if (result.typeId() != QMetaType::QVariantList)
        return hints;
    for (const QVariant& entry : result.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const std::optional<InlayHint> hint = fromLsp(entry.toMap());
        // One unreadable map discards the hints gathered so far, while entries that are not maps
        // were just skipped.
        if (!hint)
            return std::nullopt;
        hints.append(*hint);
    }
    return hints;
}

QString InlayHint::displayText() const
{
    // The label "int" padded on both sides gives " int ".
    return (paddingLeft ? QStringLiteral(" ") : QString()) + label + (paddingRight ? QStringLiteral(" ") : QString());
}
