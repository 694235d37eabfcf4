// The format checking of our printf-like functions. mingw-w64 (built with
// __USE_MINGW_ANSI_STDIO) formats as C99 does, which GCC checks as
// gnu_printf; its "printf" would check the older Windows runtime's rules.
#pragma once

#if defined(_WIN32) && !defined(__clang__)
#define QZ_PRINTF_FORMAT gnu_printf
#else
#define QZ_PRINTF_FORMAT printf
#endif
