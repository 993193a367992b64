/*
 * Refuses the start without touching its arguments, unless a subclass overrides it.
 */
#include "frame/KdiIP.h"

int CKdiIP::Start(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, void*) {
    return 1;
}
