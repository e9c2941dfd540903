#pragma once
// The definitions of the two encodings: name, split pattern, rank table and
// special tokens, as published.

#include <QList>
#include <QString>

#include <memory>

class MergeableRanks;

struct SpecialToken {
    QString text;
    int id;
};

class CoreBPEConstructor {
public:
    // Each loads its encoding's built-in rank table on the first call (once per
    // process, shared by every later definition); throws TiktokenError if the
    // built-in data is damaged.
    static CoreBPEConstructor cl100kBase();
    static CoreBPEConstructor o200kBase();

    const QString& name() const { return m_name; }
    const QString& pattern() const { return m_pattern; }
    const std::shared_ptr<const MergeableRanks>& mergeableRanks() const { return m_mergeableRanks; }
    // In published order.
    const QList<SpecialToken>& specialTokens() const { return m_specialTokens; }

private:
    CoreBPEConstructor(QString name, QString pattern, std::shared_ptr<const MergeableRanks> ranks,
                       QList<SpecialToken> specialTokens);

    QString m_name;
    QString m_pattern;
    std::shared_ptr<const MergeableRanks> m_mergeableRanks;
    QList<SpecialToken> m_specialTokens;
};
