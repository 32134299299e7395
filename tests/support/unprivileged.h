#pragma once

#include <QString>

// Runs the current test again in a child process of this test binary as user "nobody" (root
// only, through setpriv) and returns true when the child ran it and it passed; the child's
// output is appended to *output. For the cases that need a user whom file permissions stop.
bool runAsUnprivileged(QString* output);
