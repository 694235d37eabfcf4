// Symbol visibility of libqzsettcpp: only what these headers mark leaves it.
#pragma once

#if defined(_WIN32)
#define QZSETT_CPP_API __declspec(dllexport)
#elif defined(__GNUC__)
#define QZSETT_CPP_API __attribute__((visibility("default")))
#else
#define QZSETT_CPP_API
#endif
