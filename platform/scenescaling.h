#pragma once

class QString;

// How the kiosk's 1024 x 768 scene meets the screen (platform/screenlayout.h has the rule).
// Qt fixes an application's scale factor when the application connects to its display, so
// the choice is made before the kiosk's application exists.

// Reads [Screen] Fit of config.dat in the program's folder and, when fitting, measures the
// primary screen through a short-lived application of its own and sets Qt's scale factor
// for the application made after it: the scene's scale times any factor the desktop already
// set. Call once, first thing in main; argv is not changed. A settings file that cannot be
// read fits the scene (the start reports the file).
void prepareSceneScaling(int argc, char** argv);

// Whether this run fits the scene to the screen: false until prepareSceneScaling chose to,
// so a form made without it (the tests) stands at the top left, unscaled.
bool sceneFitted();

// The setting as prepareSceneScaling read it from folder (the program's folder).
bool sceneFitWanted(const QString& folder);
