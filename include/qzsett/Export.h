// How the names of the C++ interface cross the shared-library boundary.
// Building libqzsettcpp (its build defines QZSETT_CPP_BUILDING_LIBRARY) marks them
// for export; a program that uses the library sees plain declarations
// (dllimport on Windows). Only what these headers mark leaves the library.
#pragma once

#if defined(_WIN32)
#if defined(QZSETT_CPP_BUILDING_LIBRARY)
#define QZSETT_CPP_API __declspec(dllexport)
#else
#define QZSETT_CPP_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(QZSETT_CPP_BUILDING_LIBRARY)
#define QZSETT_CPP_API __attribute__((visibility("default")))
#else
#define QZSETT_CPP_API
#endif
