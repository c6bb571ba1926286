// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt_password.h"

void ReleasePktPasswords() {}
