/* Loads a bank with Open Cubic Player's own FFF loader and prints what it got.
 *
 *   ocp_fff_load BANK.fff
 *
 * Built by ocp_fff_check.sh together with OCP's playgmi/gmifff.c, unchanged,
 * and the declarations in ocp/ that the loader includes. The harness does what
 * OCP's MIDI loader does for a song: it sets ocp.ini's [midi] fff= to the bank
 * and dir= to its directory (where the .dat files are looked for), opens the
 * bank with midInitFFF(), and asks loadpatch() for each instrument with the
 * keys the song plays: every melodic program 0 to 127 with all 128 keys
 * (bank MSB 121, OCP's default), and every drum key 0 to 127 alone (bank MSB
 * 120, channel 10), each in an instrument of its own, so that a key the bank
 * lacks does not hide the others. One line per program, drum key and sample,
 * in the form that the check compares with the bank's own records:
 *
 *   program P: not found
 *   program P "NAME": S samples
 *     sample I: keys 0-58,60, length L, loop A to B, 16-bit signed loop, rate R
 *   drum K: ... (the same)
 *   past the key map: program P wrote keys 128 to N
 *
 * Exit code 0 when the loader opened the bank, 1 when it refused it (its own
 * lines on standard error say why), 2 on a wrong command line.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "boot/psetting.h"
#include "dev/mcp.h"
#include "gmiplay.h"
#include "stuff/err.h"

/* What the loader takes from OCP's MIDI player and configuration. */
int (*loadpatch)(struct minstrument *, uint8_t *, struct sampleinfo **, uint16_t *);
void (*_midClose)(void);
uint32_t pocttab[16];
uint16_t pnotetab[12];
uint16_t pfinetab[16];
uint16_t pxfinetab[16];
char plNoteStr[256][4];
const char *cfDataDir = "";

static const char *bank_path;
static char dat_directory[4096];

const char *cfGetProfileString(const char *app, const char *key, const char *def)
{
	if (strcmp(app, "midi") == 0 && strcmp(key, "fff") == 0)
		return bank_path;
	if (strcmp(app, "midi") == 0 && strcmp(key, "dir") == 0)
		return dat_directory;
	return def;
}

/* OCP's tables are equal temperament: C4 (its pocttab[7]) = 261.626 Hz in 1/1000 Hz,
 * then semitones, 1/16 and 1/256 semitones as multipliers of 32768. */
static void make_tables(void)
{
	static const char *const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
	for (int i = 0; i < 16; i++)
		pocttab[i] = (uint32_t)lround(261625.5653 * pow(2.0, i - 7));
	for (int i = 0; i < 12; i++)
		pnotetab[i] = (uint16_t)lround(32768.0 * pow(2.0, i / 12.0));
	for (int i = 0; i < 16; i++) {
		pfinetab[i] = (uint16_t)lround(32768.0 * pow(2.0, i / 192.0));
		pxfinetab[i] = (uint16_t)lround(32768.0 * pow(2.0, i / 3072.0));
	}
	for (int key = 0; key < 256; key++) {
		if (key < 132)
			snprintf(plNoteStr[key], sizeof plNoteStr[key], "%s%d", names[key % 12], (key / 12) % 10);
		else
			memcpy(plNoteStr[key], "?!?", 4);  /* past OCP's 132 names */
	}
}

/* An instrument with room after its key map, to see whether the loader writes past it. */
struct instrument_probe
{
	struct minstrument ins;
	uint8_t past[256];
};
_Static_assert(offsetof(struct minstrument, note) + 128 == sizeof(struct minstrument),
               "the key map ends the instrument, so writes past it land in the probe");
enum { untouched = 0xA5 };

/* The keys of the map that point at sample index, as ranges. */
static void print_keys(const struct minstrument *ins, int index)
{
	int first = -1, printed = 0;
	for (int key = 0; key <= 128; key++) {
		int in = key < 128 && ins->note[key] == index;
		if (in && first < 0)
			first = key;
		if (!in && first >= 0) {
			printf("%s%d", printed ? "," : "", first);
			if (key - 1 > first)
				printf("-%d", key - 1);
			printed = 1;
			first = -1;
		}
	}
	if (!printed)
		printf("none");
}

static void load_one(const char *what, int number, int drum)
{
	struct instrument_probe *probe = calloc(1, sizeof *probe);
	uint8_t notesused[32] = {0};  /* 16 bytes as OCP's, and 16 it may read past them */
	struct sampleinfo *samples = NULL;
	uint16_t sample_count = 0;
	if (!probe) {
		fprintf(stderr, "ocp_fff_load: out of memory\n");
		exit(1);
	}
	memset(probe->past, untouched, sizeof probe->past);
	if (drum) {
		probe->ins.bankmsb = 120;
		notesused[number >> 3] = (uint8_t)(1 << (number & 7));
	} else {
		probe->ins.bankmsb = 121;
		probe->ins.prognum = (uint8_t)number;
		memset(notesused, 0xFF, 16);
	}
	int status = loadpatch(&probe->ins, notesused, &samples, &sample_count);
	if (status != errOk) {
		printf("%s %d: not found\n", what, number);
	} else {
		printf("%s %d \"%s\": %d samples\n", what, number, probe->ins.name, probe->ins.sampnum);
		for (int i = 0; i < probe->ins.sampnum && i < sample_count; i++) {
			const struct msample *s = &probe->ins.samples[i];
			const struct sampleinfo *info = &samples[s->handle];
			printf("  sample %d: keys ", i);
			print_keys(&probe->ins, i);
			printf(", length %u, loop %u to %u, %s %s %s%s, rate %u, name %s\n", (unsigned)info->length,
			       (unsigned)info->loopstart, (unsigned)info->loopend,
			       (info->type & mcpSamp16Bit) ? "16-bit" : "8-bit",
			       (info->type & mcpSampUnsigned) ? "unsigned" : "signed",
			       (info->type & mcpSampLoop) ? "loop" : "no loop", (info->type & mcpSampBiDi) ? " bidi" : "",
			       (unsigned)info->samprate, s->name);
		}
		if (sample_count < probe->ins.sampnum)
			printf("  loaded %d of its %d samples\n", sample_count, probe->ins.sampnum);
	}
	int last = -1;
	for (int j = 0; j < (int)sizeof probe->past; j++)
		if (probe->past[j] != untouched)
			last = j;
	if (last >= 0)
		printf("past the key map: %s %d wrote keys 128 to %d\n", what, number, 128 + last);
	for (int i = 0; i < sample_count; i++)
		free(samples[i].ptr);
	free(samples);
	free(probe->ins.samples);
	free(probe);
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: ocp_fff_load BANK.fff\n");
		return 2;
	}
	bank_path = argv[1];
	const char *slash = strrchr(bank_path, '/');
	if (slash)
		snprintf(dat_directory, sizeof dat_directory, "%.*s/", (int)(slash - bank_path), bank_path);
	else
		snprintf(dat_directory, sizeof dat_directory, "./");
	make_tables();
	if (!midInitFFF()) {
		printf("refused: %s\n", bank_path);
		return 1;
	}
	printf("opened: %s\n", bank_path);
	for (int program = 0; program < 128; program++)
		load_one("program", program, 0);
	for (int key = 0; key < 128; key++)
		load_one("drum", key, 1);
	if (_midClose)
		_midClose();
	return 0;
}
