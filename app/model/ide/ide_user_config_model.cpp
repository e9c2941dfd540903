/*
 * Converts the IDE settings between a model and a QVariantMap, and zone and panel orders between
 * enum lists and text ids. Reading goes through fromMap, which picks the stored order, turns its
 * elements into texts and has orderOf build a complete list from them. A theme or order of the
 * wrong type fails the whole read with a message, while an unusable height or auto-save value
 * falls back to a default. toMap writes the same keys that fromMap reads.
 */
#include "model/ide/ide_user_config_model.h"

#include <QMetaType>

namespace {

// The sequence matters: ids missing from storage are appended in this order.
constexpr IdeLayoutZoneId zoneValues[] = {IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor, IdeLayoutZoneId::ai};
constexpr IdeSidePanelId panelValues[] = {IdeSidePanelId::explorer, IdeSidePanelId::ai};

// Builds an order holding each of the values exactly once, whatever the storage contains. Unknown
// ids and repeats are dropped and missing values go to the end: for the zones, "ai", "ai", "x"
// gives ai, explorer, editor. Without ids the result is the order of values.
template <typename T, size_t N>
QList<T> orderOf(const std::optional<QStringList>& ids, const T (&values)[N], QString (*storageId)(T))
{
    QList<T> out;
    if (ids) {
        for (const QString& text : *ids) {
            for (T value : values) {
                if (storageId(value) == text && !out.contains(value))
                    out.append(value);
            }
        }
    }
    for (T value : values) {
        if (!out.contains(value))
            out.append(value);
    }
    return out;
}

template <typename T>
QStringList storageIdsOf(const QList<T>& order, QString (*storageId)(T))
{
    QStringList out;
    for (T value : order)
        out.append(storageId(value));
    return out;
}

// Accepts both list types, since a map built in code may hold a QStringList where parsed data
// holds a QVariantList.
bool isList(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

QStringList textsOf(const QVariant& list)
{
    QStringList out;
    // An element that is not text is converted rather than refused; a number 3 becomes "3", which
    // matches no id and is dropped by orderOf.
    for (const QVariant& element : list.toList())
        out.append(element.toString());
    return out;
}

// A key holding null counts as missing, so it leads to the default instead of a type error.
bool isAbsent(const QVariantMap& map, const char* key)
{
    return !map.contains(QLatin1String(key)) || map.value(QLatin1String(key)).isNull();
}

// Takes numbers and numeric text, so " 240.5 " reads as 240.5. Text that does not parse, a bool or
// a missing value gives the default height.
double heightOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok ? parsed : IdeUserConfigModel::defaultPanelHeight;
    }
    default:
        return IdeUserConfigModel::defaultPanelHeight;
    }
}

} // namespace

namespace IdeLayoutZoneIds {

QString storageId(IdeLayoutZoneId zone)
{
    switch (zone) {
    case IdeLayoutZoneId::explorer:
        return QStringLiteral("explorer");
    case IdeLayoutZoneId::editor:
        return QStringLiteral("editor");
    case IdeLayoutZoneId::ai:
        return QStringLiteral("ai");
    }
    return {};
}

QString label(IdeLayoutZoneId zone)
{
    switch (zone) {
    case IdeLayoutZoneId::explorer:
        return QStringLiteral("Project explorer");
    case IdeLayoutZoneId::editor:
        return QStringLiteral("Editor");
    case IdeLayoutZoneId::ai:
        return QStringLiteral("AI assistant");
    }
    return {};
}

const QList<IdeLayoutZoneId>& defaultOrder()
{
    static const QList<IdeLayoutZoneId> order{IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor, IdeLayoutZoneId::ai};
    return order;
}

QList<IdeLayoutZoneId> orderFromStorage(const std::optional<QStringList>& ids)
{
    return orderOf(ids, zoneValues, &storageId);
}

QStringList toStorageIds(const QList<IdeLayoutZoneId>& order)
{
    return storageIdsOf(order, &storageId);
}

QList<IdeLayoutZoneId> fromSidePanelOrder(const QList<IdeSidePanelId>& panels)
{
    // orderFromStorage returns both panels, so this guards lists built elsewhere, whose elements 0
    // and 1 may not exist.
    if (panels.size() < 2)
        return defaultOrder();
    const auto zoneOf = [](IdeSidePanelId panel) {
        return panel == IdeSidePanelId::explorer ? IdeLayoutZoneId::explorer : IdeLayoutZoneId::ai;
    };
    // The editor goes between the panels because a panel order says nothing about it: ai, explorer
    // becomes ai, editor, explorer.
    return {zoneOf(panels[0]), IdeLayoutZoneId::editor, zoneOf(panels[1])};
}

} // namespace IdeLayoutZoneIds

namespace IdeSidePanelIds {

QString storageId(IdeSidePanelId panel)
{
    return panel == IdeSidePanelId::explorer ? QStringLiteral("explorer") : QStringLiteral("ai");
}

QString label(IdeSidePanelId panel)
{
    return panel == IdeSidePanelId::explorer ? QStringLiteral("Project explorer") : QStringLiteral("AI assistant");
}

QList<IdeSidePanelId> orderFromStorage(const std::optional<QStringList>& ids)
{
    return orderOf(ids, panelValues, &storageId);
}

QStringList toStorageIds(const QList<IdeSidePanelId>& order)
{
    return storageIdsOf(order, &storageId);
}

QList<IdeSidePanelId> fromLayoutOrder(const QList<IdeLayoutZoneId>& order)
{
    const auto panelOf = [](IdeLayoutZoneId zone) {
        return zone == IdeLayoutZoneId::explorer ? IdeSidePanelId::explorer : IdeSidePanelId::ai;
    };
    const qsizetype editor = order.indexOf(IdeLayoutZoneId::editor);
    IdeSidePanelId before = IdeSidePanelId::explorer;
    IdeSidePanelId after = IdeSidePanelId::ai;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i] == IdeLayoutZoneId::editor)
            continue;
        if (editor < 0 || i < editor)
            before = panelOf(order[i]);
        else
            after = panelOf(order[i]);
    }
    return {before, after};
}

} // namespace IdeSidePanelIds

IdeUserConfigParseResult IdeUserConfigModel::fromMap(const QVariantMap& map)
{
    IdeUserConfigModel model;

    const QVariant theme = map.value(QStringLiteral("codeEditorThemeId"));
    // Tested only when the key is present and not null; a missing theme is no error and reaches
    // fromStorageId as nullopt.
    if (!isAbsent(map, "codeEditorThemeId") && theme.typeId() != QMetaType::QString)
        return {std::nullopt, QStringLiteral("codeEditorThemeId is not text")};
    model.codeEditorThemeId =
        CodeEditorThemeIds::fromStorageId(theme.isNull() ? std::nullopt : std::optional<QString>(theme.toString()));

    const QVariant autoSave = map.value(QStringLiteral("cloudAutoSaveEnabled"));
    // Only a real bool can switch auto-save off; a missing value, a number or the text "false"
    // leaves it on.
    model.cloudAutoSaveEnabled = autoSave.typeId() == QMetaType::Bool ? autoSave.toBool() : true;
    model.bottomPanelHeight = heightOf(map.value(QStringLiteral("bottomPanelHeight")));
    model.previewConsoleHeight = heightOf(map.value(QStringLiteral("previewConsoleHeight")));

    // layoutOrder takes precedence, and sidePanelOrder is read only when it is absent or null. A
    // layoutOrder of the wrong type fails at once, without trying sidePanelOrder.
    if (!isAbsent(map, "layoutOrder")) {
        const QVariant order = map.value(QStringLiteral("layoutOrder"));
        if (!isList(order))
            return {std::nullopt, QStringLiteral("layoutOrder is not a list")};
        model.layoutOrder = IdeLayoutZoneIds::orderFromStorage(textsOf(order));
    } else if (!isAbsent(map, "sidePanelOrder")) {
        const QVariant panels = map.value(QStringLiteral("sidePanelOrder"));
        if (!isList(panels))
            return {std::nullopt, QStringLiteral("sidePanelOrder is not a list")};
        model.layoutOrder = IdeLayoutZoneIds::fromSidePanelOrder(IdeSidePanelIds::orderFromStorage(textsOf(panels)));
    } else {
        model.layoutOrder = IdeLayoutZoneIds::defaultOrder();
    }
    return {model, {}};
}

QVariantMap IdeUserConfigModel::toMap() const
{
    // Both orders are written, though on reading back layoutOrder alone decides. toList turns the
    // string lists into QVariantList, and the heights go out as double, one of the types heightOf
    // reads.
    return {
        {QStringLiteral("codeEditorThemeId"), CodeEditorThemeIds::storageId(codeEditorThemeId)},
        {QStringLiteral("cloudAutoSaveEnabled"), cloudAutoSaveEnabled},
        {QStringLiteral("bottomPanelHeight"), double(bottomPanelHeight)},
        {QStringLiteral("previewConsoleHeight"), double(previewConsoleHeight)},
        {QStringLiteral("layoutOrder"), QVariant(IdeLayoutZoneIds::toStorageIds(layoutOrder)).toList()},
        {QStringLiteral("sidePanelOrder"), QVariant(IdeSidePanelIds::toStorageIds(sidePanelOrder())).toList()},
    };
}
