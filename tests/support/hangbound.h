#pragma once

#include <chrono>

#include <QtGlobal>

// A wall-clock bound of a test ends a hang; it is never what the test claims. Each bound is
// generous on an idle machine and is multiplied by VELMORA_TEST_TIME_FACTOR (a whole number,
// default 1), which scripts/sanitize.sh sets higher: a sanitized program, or a busy machine,
// runs several times slower and must not fail for it. A bound the behaviour itself sets
// (a box within 5 s) is scaled the same way.
inline int testTimeFactor() {
    static const int factor = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("VELMORA_TEST_TIME_FACTOR", &ok);
        return ok && value >= 1 ? value : 1;
    }();
    return factor;
}

inline std::chrono::milliseconds hangBound(std::chrono::milliseconds bound) {
    return bound * testTimeFactor();
}

// The same for Qt's waits, which take milliseconds as an int.
inline int hangBoundMs(int ms) {
    return ms * testTimeFactor();
}
