#pragma once

// What `velmora --version` and `velmora-tool --version` print: the project version and, for a
// build from a git checkout, the commit it was built from, with "-modified" when the checkout
// had changes then ("0.1 (git 4ac2997c1d2e)"). After an upgrade it tells which kiosk copy runs.
const char* velmoraVersion();

// True when the command line is `PROGRAM --version`. Read before any application object is
// made, so the answer needs no display.
bool askedForVersion(int argc, char** argv);
