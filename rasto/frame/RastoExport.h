// Marks what the library exports: the plain-C entry points and the classes
// its callers (the data source, the application, tests) are meant to use.
#pragma once

#ifndef RASTO_API
#define RASTO_API __attribute__((visibility("default")))
#endif
