#pragma once
// A 32-bit ARGB colour of the palette. "At" a fraction replaces the alpha
// channel (never multiplies it) by round(fraction x 255), halves away from zero.

#include <QColor>
#include <QtGlobal>

class PaletteColor {
public:
    constexpr PaletteColor() = default;
    constexpr explicit PaletteColor(quint32 argb) : m_argb(argb) {}

    constexpr quint32 argb() const { return m_argb; }
    constexpr int alpha() const { return int(m_argb >> 24); }

    constexpr PaletteColor at(double fraction) const
    {
        const double clamped = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
        const quint32 alpha = quint32(int(clamped * 255.0 + 0.5));
        return PaletteColor((alpha << 24) | (m_argb & 0x00FFFFFFu));
    }

    QColor toQColor() const { return QColor::fromRgba(m_argb); }
    operator QColor() const { return toQColor(); } // NOLINT: palette colours are QColors where Qt wants one

    constexpr bool operator==(const PaletteColor&) const = default;

private:
    quint32 m_argb = 0;
};
