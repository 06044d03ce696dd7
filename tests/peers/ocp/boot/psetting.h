#ifndef OCP_STUB_PSETTING_H
#define OCP_STUB_PSETTING_H
/* ocp.ini's [midi] fff= and dir=, answered by the harness from its command line. */
const char *cfGetProfileString(const char *app, const char *key, const char *def);
extern const char *cfDataDir;
#endif
