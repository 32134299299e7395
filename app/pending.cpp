// Operations whose subsystem has not landed yet. Each does nothing until its real
// definition replaces it here; remove an entry when its subsystem defines it.
#include "app/mainform.h"

// capture/

// prediction/

// printing/
