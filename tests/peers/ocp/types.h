#ifndef OCP_STUB_TYPES_H
#define OCP_STUB_TYPES_H
#include <stdint.h>
/* The bank's numbers are little-endian, as is every machine the harness runs on. */
#define uint16_little(x) ((uint16_t)(x))
#define int16_little(x) ((int16_t)(x))
#define uint32_little(x) ((uint32_t)(x))
#define int32_little(x) ((int32_t)(x))
#endif
