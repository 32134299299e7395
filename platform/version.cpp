#include "platform/version.h"

#include <cstring>

// Written at every build by platform/version.cmake, and only when its text changes.
#include "velmora_version.h"

const char* velmoraVersion() {
    return VELMORA_VERSION_TEXT;
}

bool askedForVersion(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], "--version") == 0;
}
