#pragma once

// The one rule for a test that needs a program or service of the machine (a CUPS scheduler,
// cups-pdf, poppler-utils, ippeveprinter, Xvfb, PulseAudio, strace, the virtual camera
// plugin): the test command (scripts/test.sh) installs them all and sets
// VELMORA_REQUIRE_SERVICES=1, so there a missing one fails the case, as a fault to see. Run by
// hand without the variable, the case is skipped, saying what is missing, so a developer
// without the service can still run the rest.

#include <string>

#include <QtGlobal>

#include <gtest/gtest.h>

inline bool servicesRequired() {
    return qEnvironmentVariableIntValue("VELMORA_REQUIRE_SERVICES") == 1;
}

// Ends the test (or its SetUp) when `available` is false: a failure in the test command, a skip
// otherwise. `why` names what is missing and its package.
#define REQUIRE_SERVICE(available, why)                                                \
    do {                                                                               \
        if (!(available)) {                                                            \
            const std::string missing_ = (why);                                        \
            if (servicesRequired())                                                    \
                FAIL() << "missing in the test command (VELMORA_REQUIRE_SERVICES=1): " \
                       << missing_;                                                    \
            else                                                                       \
                GTEST_SKIP() << missing_;                                              \
        }                                                                              \
    } while (0)
