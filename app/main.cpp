#include "app/mainform.h"
int main() { return 0; }
