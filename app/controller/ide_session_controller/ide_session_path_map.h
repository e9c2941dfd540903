#pragma once
// A map from editor path to a value that keeps insertion order: the session's
// flushes, re-keying and published views follow the order in which paths
// arrived. Sizes are those of a person's open files, so lookups by key go
// through a hash and removals are linear.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

template <class V>
class IdeSessionPathMap {
public:
    bool contains(const QString& key) const { return m_values.contains(key); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    qsizetype size() const { return m_keys.size(); }
    const QStringList& keys() const { return m_keys; }

    std::optional<V> value(const QString& key) const
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend())
            return std::nullopt;
        return it.value();
    }

    // Replaces a value in place (its position stays) or appends a new key.
    void insert(const QString& key, V value)
    {
        if (!m_values.contains(key))
            m_keys.append(key);
        m_values.insert(key, std::move(value));
    }

    std::optional<V> take(const QString& key)
    {
        const auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        V value = std::move(it.value());
        m_values.erase(it);
        m_keys.removeOne(key);
        return value;
    }

    bool remove(const QString& key) { return take(key).has_value(); }

    void clear()
    {
        m_keys.clear();
        m_values.clear();
    }

    bool operator==(const IdeSessionPathMap& other) const
    {
        return m_keys == other.m_keys && m_values == other.m_values;
    }

private:
    QStringList m_keys;
    QHash<QString, V> m_values;
};
