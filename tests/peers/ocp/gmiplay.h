/* The few declarations of Open Cubic Player that its FFF loader (playgmi/gmifff.c) includes, in this
 * directory: written for ocp_fff_load.c from what the loader uses of them, not OCP's own headers. The
 * instrument and sample layouts keep the fields the loader touches, the key map 128 keys as in OCP. */
#ifndef OCP_STUB_GMIPLAY_H
#define OCP_STUB_GMIPLAY_H
#include <limits.h>
#include <stdint.h>

struct sampleinfo;

/* One sample as the MIDI player keeps it beside the mixer's sampleinfo. */
struct msample
{
	char name[32];
	uint8_t sampnum;
	int16_t handle;
	uint16_t normnote;
	uint32_t volrte[6];
	uint16_t volpos[6];
	uint8_t end;
	int8_t sustain;
	uint16_t tremswp;
	uint16_t tremrte;
	uint16_t tremdep;
	uint16_t vibswp;
	uint16_t vibrte;
	uint16_t vibdep;
	uint16_t sclfac;
	uint8_t sclbas;
};

/* One instrument: the MIDI loader fills bankmsb, banklsb and prognum before it
 * asks for the patch; note[] maps each MIDI key to one of its samples. */
struct minstrument
{
	char name[32];
	uint8_t bankmsb;
	uint8_t banklsb;
	uint8_t prognum;
	uint16_t sampnum;
	struct msample *samples;
	uint8_t note[128];
};

extern int (*loadpatch)(struct minstrument *ins, uint8_t *notesused, struct sampleinfo **samples, uint16_t *samplenum);
extern void (*_midClose)(void);
extern int midInitFFF(void);

/* The equal-tempered tables the loader's getfreq() multiplies out, in 1/1000 Hz and 1/32768 steps. */
extern uint32_t pocttab[16];
extern uint16_t pnotetab[12];
extern uint16_t pfinetab[16];
extern uint16_t pxfinetab[16];
/* Note names, 132 of them as in OCP; the harness gives a marker to what the loader reads past them. */
extern char plNoteStr[256][4];
#endif
