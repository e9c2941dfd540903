#pragma once
// The task progress dialog. Stand-in until the editor screen issue lands: no
// dialog is ever shown, so there is nothing to dismiss.

class IdeTaskProgressHelper {
public:
    static void dismissSafely();

    IdeTaskProgressHelper() = delete;
};
