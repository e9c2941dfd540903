#pragma once
// A choice of special tokens by text. The set holding exactly the one text
// "all" stands for every special token of the encoding.

#include <QSet>
#include <QString>

class SpecialTokensSet {
public:
    static SpecialTokensSet all() { return SpecialTokensSet({QStringLiteral("all")}); }
    static SpecialTokensSet empty() { return SpecialTokensSet({}); }
    static SpecialTokensSet custom(QSet<QString> texts) { return SpecialTokensSet(std::move(texts)); }

    bool isAll() const { return m_texts.size() == 1 && m_texts.contains(QStringLiteral("all")); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    const QSet<QString>& texts() const { return m_texts; }
    // Whether `text`, a special token of the encoding, is in this choice.
    bool includes(const QString& text) const { return isAll() || m_texts.contains(text); }

private:
    explicit SpecialTokensSet(QSet<QString> texts) : m_texts(std::move(texts)) {}

    QSet<QString> m_texts;
};
