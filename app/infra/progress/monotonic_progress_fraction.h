#pragma once
// One process-wide progress value that never goes down until it is reset, so a
// long task's bar never moves backwards. UI thread only.

class MonotonicProgressFraction {
public:
    // Clamps `value` to 0..1; a greater value becomes the stored one. Returns the
    // stored value (also for NaN).
    static double advance(double value);
    static void reset();
    static double value();

    MonotonicProgressFraction() = delete;
};
