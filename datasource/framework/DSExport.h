// Marks the plain-C functions that the data-source module exports by name;
// everything else in the module stays hidden.
#pragma once

#ifndef QXDS_EXPORT
#define QXDS_EXPORT __attribute__((visibility("default")))
#endif
