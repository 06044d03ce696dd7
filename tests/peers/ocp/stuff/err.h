/*
 * Status codes for loadpatch()'s result.
 */
#ifndef OCP_STUB_ERR_H
#define OCP_STUB_ERR_H
/* load_one() reports any nonzero status as not found. */
enum { errOk = 0, errGen = -1 };
#endif
