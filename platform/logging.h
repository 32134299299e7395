#pragma once

#include <QLoggingCategory>

// The kiosk's diagnostics, one category per core, for the owner and the developers (never for
// the attendant, whose texts are the error boxes). Warnings and information go to standard
// error (the kiosk session's journal); debug messages are off until the owner turns them on,
// for example QT_LOGGING_RULES="velmora.capture.debug=true" (README, "Diagnostics").
Q_DECLARE_LOGGING_CATEGORY(lcApp)         // velmora.app: start and end of the kiosk
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)    // velmora.platform: the error boxes' texts
Q_DECLARE_LOGGING_CATEGORY(lcCapture)     // velmora.capture: the cameras
Q_DECLARE_LOGGING_CATEGORY(lcPrediction)  // velmora.prediction: templates and word lists
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)    // velmora.printing: the print jobs
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)    // velmora.accounts: the journal and the server
