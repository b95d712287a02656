#include "intake/form1.h"

void Form1::RegisterCustomer() {}
