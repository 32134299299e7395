#include "app/mainform.h"
