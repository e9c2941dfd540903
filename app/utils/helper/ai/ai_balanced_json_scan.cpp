#include "utils/helper/ai/ai_balanced_json_scan.h"

AiBalancedJsonScan::AiBalancedJsonScan(QStringView text) : m_text(text)
{
    const qsizetype n = text.size();
    // Row k of each table answers for a walk that is about to read text[k].
    QList<qsizetype> outside(n + 1, -1);
    QList<qsizetype> inString(n + 1, -1);
    QList<qsizetype> afterBackslash(n + 1, -1);
    for (qsizetype k = n - 1; k >= 0; --k) {
        const char16_t c = text[k].unicode();
        afterBackslash[k] = inString[k + 1];
        if (c == u'\\')
            inString[k] = afterBackslash[k + 1];
        else if (c == u'"')
            inString[k] = outside[k + 1];
        else
            inString[k] = inString[k + 1];
        if (c == u'"') {
            outside[k] = inString[k + 1];
        } else if (c == u'}') {
            outside[k] = k + 1;
        } else if (c == u'{') {
            // The nested object closes first, then the walk goes on behind it.
            const qsizetype nestedEnd = outside[k + 1];
            outside[k] = nestedEnd < 0 ? -1 : outside[nestedEnd];
        } else {
            outside[k] = outside[k + 1];
        }
    }
    m_closeFromOutside = std::move(outside);
}

qsizetype AiBalancedJsonScan::objectEnd(qsizetype openBrace) const
{
    if (openBrace < 0 || openBrace >= m_text.size() || m_text[openBrace] != u'{')
        return -1;
    return m_closeFromOutside[openBrace + 1];
}
