/* What the C half of the mixed host offers the C++ half. */
#ifndef BEXO_TAV_TESTS_MIXED_PART_H
#define BEXO_TAV_TESTS_MIXED_PART_H

#include <TavRingBuffer.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* A logger made in C that counts its calls into *calls. */
TavLogger* MakeCountingLogger(int* calls);

/* Starts both roles through the exports with logger as the Reader's, writes
 * and reads back blocks numbered blocks of 64 bytes, stops both roles.
 * Returns the blocks that came back intact, or -1 if a start failed. */
int StreamFromC(TavLogger* logger, int blocks);

#if defined(__cplusplus)
}
#endif

#endif
