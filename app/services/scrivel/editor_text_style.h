#pragma once
// The text style of the editor's themes and highlighters: only what a theme
// or the highlighter sets; an unset field takes the base style's value.
// Colours are ARGB 0xAARRGGBB.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

struct EditorTextStyle {
    std::optional<quint32> color;
    std::optional<quint32> backgroundColor;
    std::optional<int> weight; // 100..900
    std::optional<bool> italic;
    QString fontFamily;
    std::optional<double> fontSize;
    std::optional<double> height; // line height as a multiple of the size
    std::optional<double> letterSpacing;

    bool operator==(const EditorTextStyle&) const = default;

    EditorTextStyle withColor(quint32 argb) const
    {
        EditorTextStyle copy = *this;
        copy.color = argb;
        return copy;
    }
};

// Scope name to style, in the order the entries were added: "root" first.
class EditorTheme {
public:
    void insert(const QString& scope, const EditorTextStyle& style)
    {
        for (auto& entry : m_entries) {
            if (entry.first == scope) {
                entry.second = style;
                return;
            }
        }
        m_entries.append({scope, style});
    }
    const EditorTextStyle* find(const QString& scope) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == scope)
                return &entry.second;
        return nullptr;
    }
    QList<QString> keys() const
    {
        QList<QString> out;
        out.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            out.append(entry.first);
        return out;
    }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool operator==(const EditorTheme&) const = default;

private:
    QList<std::pair<QString, EditorTextStyle>> m_entries;
};
