#pragma once
// Text sizes as fractions of the main window's height, so the interface grows
// and shrinks with the window. Each name is the size the design had in mind;
// the value is the window height times a fixed factor, computed on every call
// and never cached or clamped (at 680 px, size13 is 10.2 px).
//
// The height comes from a source the application installs once its main
// window exists; tests install their own.

#include <functional>

class CustomTextSize {
public:
    using HeightSource = std::function<double()>;

    // Replaces the height source; an empty function restores the default
    // (the primary screen's available height, 0 without a screen).
    static void setHeightSource(HeightSource source);
    static double heightOf();

    static double size10() { return heightOf() * 0.012; }
    static double size11() { return heightOf() * 0.013; }
    static double size12() { return heightOf() * 0.014; }
    static double size13() { return heightOf() * 0.015; }
    static double size14() { return heightOf() * 0.016; }
    static double size16() { return heightOf() * 0.018; }
    static double size18() { return heightOf() * 0.020; }
    static double size20() { return heightOf() * 0.022; }
    static double size24() { return heightOf() * 0.026; }
    static double size28() { return heightOf() * 0.030; }
    static double size32() { return heightOf() * 0.034; }
    static double size40() { return heightOf() * 0.042; }
};
