#ifndef OCP_STUB_IMSRTNS_H
#define OCP_STUB_IMSRTNS_H
#include <stdint.h>
/* a * b / c with a 64-bit product, as OCP's helper computes it. */
static inline uint32_t umuldiv(uint32_t a, uint32_t b, uint32_t c)
{
	return (uint32_t)((uint64_t)a * b / c);
}
#endif
