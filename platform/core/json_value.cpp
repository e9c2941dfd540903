/*
 * Converts between JSON text, the ordered_json tree and QVariant. Text is read in one of two ways:
 * parseJsonText builds a tree, which jsonToVariant can turn into a QVariant, while
 * parseJsonVariant builds the QVariant directly from parser events under a memory budget. Both
 * measure the nesting before parsing and report bad text through nullopt and an optional error
 * text. In the other direction toJson makes the tree, leniently or strictly, and jsonText writes
 * it out.
 */
#include "orvane/platform/json_value.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace orvane::platform {

using Json = nlohmann::ordered_json;

namespace {
QString jsonString(const Json& value)
{
    const std::string& text = value.get_ref<const std::string&>();
    // The explicit length keeps text after an embedded zero character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}
} // namespace

QVariant jsonToVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const std::uint64_t n = value.get<std::uint64_t>();
        // The parser stores non-negative integers as unsigned, so an ordinary 5 arrives here and
        // leaves as qint64. Only numbers from 9223372036854775808 upwards stay quint64.
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(n);
        return quint64(n);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return jsonString(value);
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json& item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        // QVariantMap sorts by key, so the member order that ordered_json kept is lost here.
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        return {};
    }
    return {};
}

JsonConversionError::~JsonConversionError() = default;

namespace {

[[noreturn]] void refuse(const std::string& what)
{
    throw JsonConversionError(what + " has no JSON form");
}

// Strict: a value without a faithful JSON form throws; else it is written as text or null.
Json toJson(const QVariant& value, bool strict)
{
    // A null QString differs by mode: lenient writes null, strict goes on and writes "". An
    // invalid variant is null in both.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr || (!strict && value.isNull()))
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return std::int64_t(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return std::uint64_t(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity. In lenient mode the number stays in the tree, and the
        // library writes it as null.
        if (strict && !std::isfinite(number))
            refuse("a non-finite number");
        return number;
    }
    case QMetaType::QString:
        return utf8(value.toString());
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const QString& item : value.toStringList())
            array.push_back(utf8(item));
        return array;
    }
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item, strict));
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        // Held in a local because toMap() returns a new map each time, and begin and end must come
        // from the same one.
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[utf8(it.key())] = toJson(it.value(), strict);
        return object;
    }
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        // The order of a QHash can change from run to run; sorting makes the output repeatable.
        keys.sort();
        for (const QString& key : keys)
            object[utf8(key)] = toJson(hash.value(key), strict);
        return object;
    }
    default:
        break;
    }
    // From here on only lenient mode continues, with types that have no JSON counterpart.
    if (strict)
        refuse(std::string("a value of type ") + (value.typeName() ? value.typeName() : "unknown"));
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // The bytes are taken as they are, without a check that they are UTF-8; jsonText replaces
        // invalid sequences when writing.
        return value.toByteArray().toStdString();
    case QMetaType::QDateTime:
        return utf8(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    default:
        return utf8(value.toString());
    }
}

} // namespace

Json variantToJson(const QVariant& value)
{
    return toJson(value, false);
}

Json variantToJsonStrict(const QVariant& value)
{
    return toJson(value, true);
}

// Scans without recursion, so deep input costs no stack. It does not validate, it only counts
// brackets outside strings: [{"a":"]"}] gives 2, because the bracket in the string is skipped. The
// scan ends as soon as the depth passes stopAbove, so a larger result is a lower bound.
int jsonNestingDepth(const QByteArray& text, int stopAbove)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > stopAbove)
                return deepest;
        } else if (c == ']' || c == '}') {
            // Held at zero so that stray closing brackets cannot hide later opening ones: ]][[
            // still counts 2.
            depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

std::optional<Json> parseJsonText(const QByteArray& text, QString* error)
{
    // Done before parsing, since jsonToVariant recurses once per level and depth would cost stack.
    if (jsonNestingDepth(text, maxJsonDepth) > maxJsonDepth) {
        if (error)
            *error = QStringLiteral("%1 %2 levels").arg(QLatin1String(jsonTooDeepPrefix)).arg(maxJsonDepth);
        return std::nullopt;
    }
    // The last argument turns exceptions off; a syntax error gives a discarded value instead.
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error)
            *error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    return parsed;
}

namespace {

// Builds the values of a SAX parse, charging each what it takes in memory:
// the value itself, the text of a string (UTF-16, with the string's header),
// an entry of a map (its node and key). The figures are those of Qt 6 on a
// 64-bit system, rounded up.
class BudgetedVariantBuilder final : public nlohmann::json_sax<Json> {
public:
    // Each event handler returns false once the budget is spent, which makes the parser stop
    // there.
    explicit BudgetedVariantBuilder(qint64 budget) : m_left(budget) {}

    bool overBudget() const { return m_overBudget; }
    std::optional<QVariant> takeResult() { return std::move(m_result); }

    bool null() override { return add(QVariant()); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(qint64(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= number_unsigned_t(std::numeric_limits<qint64>::max()))
            return add(qint64(value));
        return add(quint64(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(double(value)); }
    bool string(string_t& value) override
    {
        // Charged before the QString is made, so a text over the budget is not copied.
        if (!charge(stringCost(value)))
            return false;
        return add(QString::fromUtf8(value.data(), qsizetype(value.size())));
    }
    bool binary(binary_t&) override { return add(QVariant()); }
    bool start_object(std::size_t) override
    {
        m_open.push_back(Open{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& value) override
    {
        if (!charge(mapEntryCost + stringCost(value)))
            return false;
        m_open.back().key = QString::fromUtf8(value.data(), qsizetype(value.size()));
        return true;
    }
    bool end_object() override
    {
        QVariantMap map = std::move(m_open.back().map);
        // Popped before add(), so that the finished map lands in its parent, or in m_result when
        // it was the outermost value. The container's own cost is charged at this point.
        m_open.pop_back();
        return add(std::move(map));
    }
    bool start_array(std::size_t) override
    {
        m_open.push_back(Open{false, {}, {}, {}});
        return true;
    }
    bool end_array() override
    {
        QVariantList list = std::move(m_open.back().list);
        m_open.pop_back();
        return add(std::move(list));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static constexpr qint64 valueCost = 40;     // a QVariant, and its share of a list's spare room
    static constexpr qint64 mapEntryCost = 72;  // a map node beside its key and value
    static constexpr qint64 stringHeader = 32;  // a string's shared data

    struct Open {
        bool isObject;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    // Two bytes per UTF-8 byte plus a terminator: "abc" costs 32 + 2 * 4 = 40. UTF-16 never needs
    // more units than UTF-8 needs bytes, so the text is not undercounted.
    static qint64 stringCost(const string_t& text) { return stringHeader + 2 * qint64(text.size() + 1); }

    bool charge(qint64 bytes)
    {
        m_left -= bytes;
        // Spending the budget to exactly zero is still allowed.
        if (m_left >= 0)
            return true;
        m_overBudget = true;
        return false;
    }

    // Takes a finished value into the innermost open container. For {"a":1} the key costs 72 + 36,
    // the number 40 and the map 40, 188 in all, so a budget of 187 fails.
    bool add(QVariant value)
    {
        if (!charge(valueCost))
            return false;
        if (m_open.empty()) {
            m_result = std::move(value);
            return true;
        }
        Open& parent = m_open.back();
        // A repeated key replaces the earlier value, though both were charged.
        if (parent.isObject)
            parent.map.insert(std::exchange(parent.key, QString()), std::move(value));
        else
            parent.list.append(std::move(value));
        return true;
    }

    qint64 m_left;
    bool m_overBudget = false;
    std::vector<Open> m_open;
    std::optional<QVariant> m_result;
};

} // namespace

std::optional<QVariant> parseJsonVariant(const QByteArray& text, qint64 budgetBytes, QString* error)
{
    if (jsonNestingDepth(text, maxJsonDepth) > maxJsonDepth) {
        if (error)
            *error = QStringLiteral("%1 %2 levels").arg(QLatin1String(jsonTooDeepPrefix)).arg(maxJsonDepth);
        return std::nullopt;
    }
    BudgetedVariantBuilder builder(budgetBytes);
    const bool parsed = Json::sax_parse(text.constBegin(), text.constEnd(), &builder);
    // Tested first, because sax_parse returns false both for an exhausted budget and for a syntax
    // error.
    if (builder.overBudget()) {
        if (error)
            *error = QStringLiteral("%1 %2 bytes").arg(QLatin1String(jsonTooLargePrefix)).arg(budgetBytes);
        return std::nullopt;
    }
    std::optional<QVariant> result = builder.takeResult();
    // Both are needed: with trailing text, as in "1 2", a result exists although the parse failed.
    if (!parsed || !result) {
        if (error)
            *error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    return result;
}

QByteArray jsonText(const Json& value)
{
    // Writes one compact line and leaves non-ASCII characters as UTF-8. With the replace handler,
    // invalid UTF-8 becomes U+FFFD; the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace orvane::platform
