#pragma once
// Whether the byte scans of reading, decoding and matching use SSE2. Each has a portable form
// beside it for other processors; VELDRA_PORTABLE_SCANS builds that form on x86 too, so the tests
// run it where the SSE2 form would otherwise be taken.
#if defined(__SSE2__) && !defined(VELDRA_PORTABLE_SCANS)
#define VELDRA_SSE2 1
#include <emmintrin.h>
#else
#define VELDRA_SSE2 0
#endif
