#ifndef OCP_STUB_MCP_H
#define OCP_STUB_MCP_H
#include <stdint.h>
/* The mixer's sample type bits, with values of the harness's own. */
enum
{
	mcpSamp16Bit = 1 << 0,
	mcpSampUnsigned = 1 << 1,
	mcpSampLoop = 1 << 2,
	mcpSampBiDi = 1 << 3
};

struct sampleinfo
{
	int type;
	void *ptr;
	uint32_t length;
	uint32_t samprate;
	uint32_t loopstart;
	uint32_t loopend;
	uint32_t sloopstart;
	uint32_t sloopend;
};
#endif
