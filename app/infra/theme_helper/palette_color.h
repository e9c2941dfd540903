#pragma once
// A 32-bit ARGB colour of the palette. Everything here is constexpr so the
// palette and the derived colours ("primary at 0.35") are compile-time values
// that tests compare with the hex values of the design.
//
// "At" a fraction means the alpha channel is *replaced* (never multiplied) by
// round(fraction x 255), rounding halves away from zero: 0.7 gives 179 (0xB3),
// 0.1 gives 26 (0x1A).

#include <QColor>
#include <QtGlobal>

class PaletteColor {
public:
    constexpr PaletteColor() = default;
    constexpr explicit PaletteColor(quint32 argb) : m_argb(argb) {}

    constexpr quint32 argb() const { return m_argb; }
    constexpr int alpha() const { return int(m_argb >> 24); }
    constexpr int red() const { return int((m_argb >> 16) & 0xFF); }
    constexpr int green() const { return int((m_argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(m_argb & 0xFF); }

    // The same colour with its alpha replaced by `fraction` (clamped to 0..1).
    constexpr PaletteColor at(double fraction) const
    {
        return withAlpha(channelFromFraction(fraction));
    }
    constexpr PaletteColor withAlpha(int alpha) const
    {
        const quint32 a = quint32(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
        return PaletteColor((a << 24) | (m_argb & 0x00FFFFFFu));
    }

    // Linear interpolation per channel from this colour towards `to`, each
    // channel rounded half away from zero (t = 0.18 takes `surface` to 0xFF1C1C29).
    constexpr PaletteColor lerpTo(PaletteColor to, double t) const
    {
        return PaletteColor((quint32(lerpChannel(alpha(), to.alpha(), t)) << 24)
                            | (quint32(lerpChannel(red(), to.red(), t)) << 16)
                            | (quint32(lerpChannel(green(), to.green(), t)) << 8)
                            | quint32(lerpChannel(blue(), to.blue(), t)));
    }

    QColor toQColor() const { return QColor::fromRgba(m_argb); }
    // The colour as a style sheet writes it: "#AARRGGBB".
    QString css() const { return toQColor().name(QColor::HexArgb); }
    operator QColor() const { return toQColor(); } // NOLINT: palette colours are QColors where Qt wants one

    constexpr bool operator==(const PaletteColor&) const = default;

    // round(fraction x 255), halves away from zero, clamped to 0..255.
    static constexpr int channelFromFraction(double fraction)
    {
        const double clamped = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
        return roundHalfAwayFromZero(clamped * 255.0);
    }

private:
    static constexpr int roundHalfAwayFromZero(double value)
    {
        return value < 0.0 ? -int(-value + 0.5) : int(value + 0.5);
    }
    static constexpr int lerpChannel(int from, int to, double t)
    {
        const int value = roundHalfAwayFromZero(from + (to - from) * t);
        return value < 0 ? 0 : (value > 255 ? 255 : value);
    }

    quint32 m_argb = 0;
};
