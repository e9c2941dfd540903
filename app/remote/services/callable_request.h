#pragma once
// Builds the data object of one callable request. Keys keep the order in which
// they are set. "When not empty" leaves a key out for an empty text; "when not
// blank" trims and leaves it out when nothing remains; "when set" leaves it out
// only for a missing value.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

class CallableRequest {
public:
    CallableRequest() : m_data(nlohmann::ordered_json::object()) {}

    CallableRequest& text(const char* key, const QString& value)
    {
        m_data[key] = value.toStdString();
        return *this;
    }
    CallableRequest& trimmedText(const char* key, const QString& value) { return text(key, value.trimmed()); }
    CallableRequest& textIfNotEmpty(const char* key, const QString& value)
    {
        return value.isEmpty() ? *this : text(key, value);
    }
    CallableRequest& textIfSet(const char* key, const std::optional<QString>& value)
    {
        return value ? text(key, *value) : *this;
    }
    CallableRequest& textIfSetAndNotEmpty(const char* key, const std::optional<QString>& value)
    {
        return value && !value->isEmpty() ? text(key, *value) : *this;
    }
    CallableRequest& trimmedTextIfNotBlank(const char* key, const QString& value)
    {
        const QString trimmed = value.trimmed();
        return trimmed.isEmpty() ? *this : text(key, trimmed);
    }
    CallableRequest& integer(const char* key, qint64 value)
    {
        m_data[key] = std::int64_t(value);
        return *this;
    }
    CallableRequest& number(const char* key, double value)
    {
        m_data[key] = value;
        return *this;
    }
    CallableRequest& flag(const char* key, bool value)
    {
        m_data[key] = value;
        return *this;
    }
    CallableRequest& textList(const char* key, const QStringList& values)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QString& value : values)
            list.push_back(value.toStdString());
        m_data[key] = std::move(list);
        return *this;
    }

    const nlohmann::ordered_json& data() const { return m_data; }

private:
    nlohmann::ordered_json m_data;
};
