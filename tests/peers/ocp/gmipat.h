/* The loader includes it for the pitch tables, declared in gmiplay.h here. */
