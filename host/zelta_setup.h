/* zelta as a static library: for a program that links Pd in (a libpd host)
   and cannot load modules at run time. Link libzelta.a (single-instance Pd)
   or libzelta-multi.a (Pd built with PDINSTANCE), then call zelta_setup()
   once, after libpd_init(): every object of zelta can then be created, in
   every Pd instance of the process. */
#ifndef ZELTA_SETUP_H
#define ZELTA_SETUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers all sixteen objects with Pd. Later calls do nothing. */
__attribute__((visibility("default"))) void zelta_setup(void);

#ifdef __cplusplus
}
#endif

#endif
