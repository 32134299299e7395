#include "platform/logging.h"

// Information and above by default; debug on request.
Q_LOGGING_CATEGORY(lcApp, "velmora.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "velmora.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCapture, "velmora.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrediction, "velmora.prediction", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrinting, "velmora.printing", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccounts, "velmora.accounts", QtInfoMsg)
