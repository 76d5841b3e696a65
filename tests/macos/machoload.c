/* A Pd library for tests only: loads the macOS externals (Mach-O bundles
 * as ld64.lld links them) into Pd for Linux on the same processor, so
 * that their machine code runs here.
 *
 *   pd -lib <dir>/machoload ...   with ZELTA_MACHO_LIBRARY=<folder of Name~.d_fat>
 *
 * For every Name~.d_fat of the folder it takes the slice of this
 * processor, maps its segments, applies the rebase and bind opcodes of the
 * dyld information, runs its initializers and calls Name_tilde_setup: the
 * classes are then Pd's, as if Pd had loaded the files on a Mac. Imports
 * resolve by name: Pd's API from the running Pd, the C library's and
 * libc++'s functions from glibc and libstdc++ (the same Itanium C++ ABI),
 * and the few macOS-only names from small stand-ins here. A name that
 * resolves nowhere stops the load. Which names a Mac provides is not this
 * loader's question: tests/e2e/test_macos.py checks the import lists.
 *
 * On arm64, Apple's calling convention passes every variadic argument on
 * the stack, Linux's in registers: the variadic functions the externals
 * call go through trampolines (machoload_arm64.S) that move them. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include "m_pd.h"

#if defined(__x86_64__)
#define HOST_CPU 0x01000007u /* CPU_TYPE_X86_64 */
#elif defined(__aarch64__)
#define HOST_CPU 0x0100000cu /* CPU_TYPE_ARM64 */
#else
#error "machoload runs x86_64 and arm64 slices only"
#endif

#define FAT_MAGIC 0xcafebabeu
#define MH_MAGIC_64 0xfeedfacfu
#define MH_BUNDLE 8
#define LC_SEGMENT_64 0x19
#define LC_SYMTAB 0x2
#define LC_DYLD_INFO_ONLY 0x80000022u
#define S_MOD_INIT_FUNC_POINTERS 0x9
#define N_EXT 0x01
#define N_TYPE 0x0e
#define N_SECT 0x0e

struct segment {
  char name[17];
  uint64_t vmaddr, vmsize, fileoff, filesize;
  uint32_t initprot;
};

struct image {
  const uint8_t* file; /* the slice */
  size_t size;
  uint8_t* base;       /* where vmaddr 0 lies */
  uint64_t span;
  struct segment segments[16];
  int nsegments;
  const uint8_t *rebase, *bind, *lazy, *weak;
  uint32_t rebase_size, bind_size, lazy_size, weak_size;
  uint32_t symoff, nsyms, stroff;
  uint64_t inits[2]; /* address and size of __mod_init_func */
  char error[256];
};

static uint32_t be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static uint32_t le32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static uint64_t le64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

static uint64_t uleb(const uint8_t** p, const uint8_t* end) {
  uint64_t v = 0;
  int shift = 0;
  while (*p < end) {
    uint8_t b = *(*p)++;
    if (shift < 64) v |= (uint64_t)(b & 0x7f) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  return v;
}
static int64_t sleb(const uint8_t** p, const uint8_t* end) {
  int64_t v = 0;
  int shift = 0;
  uint8_t b = 0;
  while (*p < end) {
    b = *(*p)++;
    if (shift < 64) v |= (int64_t)(b & 0x7f) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  if (shift < 64 && (b & 0x40)) v |= -((int64_t)1 << shift);
  return v;
}

/* ---- the macOS-only names the externals import ---- */

/* memset_pattern16: fills with a 16-byte pattern, repeated. */
static void stand_in_memset_pattern16(void* to, const void* pattern, size_t size) {
  uint8_t* out = to;
  for (size_t i = 0; i < size; ++i) out[i] = ((const uint8_t*)pattern)[i % 16];
}

/* sysctlbyname for the names an external asks: what this processor runs,
 * as the kernel of an Intel Mac answers (hw.optional.<feature>). */
static int stand_in_sysctlbyname(const char* name, void* old, size_t* oldlen, void* new_value,
                                 size_t newlen) {
  (void)new_value;
  (void)newlen;
  int value = -1;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (!strcmp(name, "hw.optional.avx1_0")) value = __builtin_cpu_supports("avx") != 0;
  if (!strcmp(name, "hw.optional.avx2_0")) value = __builtin_cpu_supports("avx2") != 0;
  if (!strcmp(name, "hw.optional.avx512f")) value = __builtin_cpu_supports("avx512f") != 0;
  if (!strcmp(name, "hw.optional.avx512vl")) value = __builtin_cpu_supports("avx512vl") != 0;
  if (!strcmp(name, "hw.optional.avx512dq")) value = __builtin_cpu_supports("avx512dq") != 0;
#endif
  if (getenv("MACHOLOAD_SYSCTL_LOG")) fprintf(stderr, "machoload: sysctl %s = %d\n", name, value);
  if (value < 0) return -1; /* ENOENT, as for a name this Mac lacks */
  if (!old || !oldlen || *oldlen < sizeof(int)) return -1;
  memcpy(old, &value, sizeof(int));
  *oldlen = sizeof(int);
  return 0;
}

static void stand_in_stub_binder(void) {
  /* Every lazy pointer is bound before any code runs. */
  fprintf(stderr, "machoload: a lazy binding was asked for\n");
  abort();
}

#if defined(__aarch64__)
/* Apple-convention entries of Linux's variadic functions (machoload_arm64.S). */
void machoload_apple_post(void);
void machoload_apple_pd_error(void);
void machoload_apple_class_new(void);
void machoload_apple_class_addmethod(void);
void machoload_apple_snprintf(void);
void machoload_apple_dsp_add(void);
#endif

struct stand_in {
  const char* name;
  void* address;
};

static const struct stand_in stand_ins[] = {
    {"__bzero", (void*)bzero},
    {"memset_pattern16", (void*)stand_in_memset_pattern16},
    {"sysctlbyname", (void*)stand_in_sysctlbyname},
#if defined(__aarch64__)
    {"post", (void*)machoload_apple_post},
    {"pd_error", (void*)machoload_apple_pd_error},
    {"class_new", (void*)machoload_apple_class_new},
    {"class_addmethod", (void*)machoload_apple_class_addmethod},
    {"snprintf", (void*)machoload_apple_snprintf},
    {"dsp_add", (void*)machoload_apple_dsp_add},
#endif
};

#if defined(__aarch64__)
/* Variadic functions an external may import that have no trampoline: on
 * arm64 such an import stops the load rather than passing garbage. */
static const char* const variadic[] = {"printf", "fprintf", "sprintf", "startpost",
                                       "logpost", "bug", "error", "verbose", 0};
#endif

static void* cxx_library;

static void* resolve(const char* macho_name) {
  if (!strcmp(macho_name, "dyld_stub_binder")) return (void*)stand_in_stub_binder;
  if (macho_name[0] != '_') return NULL;
  const char* name = macho_name + 1; /* C names carry a leading underscore */
  for (size_t i = 0; i < sizeof stand_ins / sizeof stand_ins[0]; ++i)
    if (!strcmp(name, stand_ins[i].name)) return stand_ins[i].address;
#if defined(__aarch64__)
  for (int i = 0; variadic[i]; ++i)
    if (!strcmp(name, variadic[i])) return NULL;
#endif
  void* found = dlsym(RTLD_DEFAULT, name);
  if (!found && cxx_library) found = dlsym(cxx_library, name);
  return found;
}

/* ---- loading ---- */

static int fail(struct image* im, const char* what, const char* detail) {
  snprintf(im->error, sizeof im->error, "%s%s%s", what, detail ? ": " : "", detail ? detail : "");
  return -1;
}

static uint8_t* segment_address(struct image* im, int index, uint64_t offset) {
  if (index < 0 || index >= im->nsegments || offset + 8 > im->segments[index].vmsize)
    return NULL;
  return im->base + im->segments[index].vmaddr + offset;
}

static int parse(struct image* im) {
  if (im->size < 32 || le32(im->file) != MH_MAGIC_64) return fail(im, "not a 64-bit Mach-O", 0);
  if (le32(im->file + 4) != HOST_CPU) return fail(im, "not this processor's slice", 0);
  if (le32(im->file + 12) != MH_BUNDLE) return fail(im, "not a bundle", 0);
  uint32_t ncmds = le32(im->file + 16);
  const uint8_t* cmd = im->file + 32;
  for (uint32_t i = 0; i < ncmds; ++i) {
    if (cmd + 8 > im->file + im->size) return fail(im, "load commands run past the file", 0);
    uint32_t kind = le32(cmd), size = le32(cmd + 4);
    if (kind == LC_SEGMENT_64) {
      if (im->nsegments == 16) return fail(im, "too many segments", 0);
      struct segment* s = &im->segments[im->nsegments++];
      memcpy(s->name, cmd + 8, 16);
      s->name[16] = 0;
      s->vmaddr = le64(cmd + 24);
      s->vmsize = le64(cmd + 32);
      s->fileoff = le64(cmd + 40);
      s->filesize = le64(cmd + 48);
      s->initprot = le32(cmd + 60);
      if (s->fileoff + s->filesize > im->size) return fail(im, "a segment runs past the file", 0);
      if (s->vmaddr + s->vmsize > im->span) im->span = s->vmaddr + s->vmsize;
      uint32_t nsects = le32(cmd + 64);
      for (uint32_t k = 0; k < nsects; ++k) {
        const uint8_t* sect = cmd + 72 + 80 * k;
        if ((le32(sect + 64) & 0xff) == S_MOD_INIT_FUNC_POINTERS) {
          im->inits[0] = le64(sect + 32);
          im->inits[1] = le64(sect + 40);
        }
      }
    } else if (kind == LC_DYLD_INFO_ONLY) {
      im->rebase = im->file + le32(cmd + 8);
      im->rebase_size = le32(cmd + 12);
      im->bind = im->file + le32(cmd + 16);
      im->bind_size = le32(cmd + 20);
      im->weak = im->file + le32(cmd + 24);
      im->weak_size = le32(cmd + 28);
      im->lazy = im->file + le32(cmd + 32);
      im->lazy_size = le32(cmd + 36);
    } else if (kind == LC_SYMTAB) {
      im->symoff = le32(cmd + 8);
      im->nsyms = le32(cmd + 12);
      im->stroff = le32(cmd + 16);
    }
    cmd += size;
  }
  if (!im->rebase) return fail(im, "no dyld information (LC_DYLD_INFO_ONLY)", 0);
  return 0;
}

static int map_segments(struct image* im) {
  void* at = mmap(NULL, im->span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return fail(im, "no memory", 0);
  im->base = at;
  for (int i = 0; i < im->nsegments; ++i) {
    struct segment* s = &im->segments[i];
    if (s->filesize) memcpy(im->base + s->vmaddr, im->file + s->fileoff, s->filesize);
  }
  return 0;
}

static int rebase(struct image* im) {
  const uint8_t *p = im->rebase, *end = im->rebase + im->rebase_size;
  int segment = -1;
  uint64_t offset = 0;
  while (p < end) {
    uint8_t op = *p & 0xf0, imm = *p & 0x0f;
    ++p;
    uint64_t count = 0, skip = 0;
    switch (op) {
      case 0x00: return 0; /* DONE */
      case 0x10: break;    /* SET_TYPE_IMM: pointers only here */
      case 0x20: segment = imm; offset = uleb(&p, end); break;
      case 0x30: offset += uleb(&p, end); break;
      case 0x40: offset += imm * 8u; break;
      case 0x50: count = imm; break;
      case 0x60: count = uleb(&p, end); break;
      case 0x70: count = 1; skip = uleb(&p, end); break;
      case 0x80: count = uleb(&p, end); skip = uleb(&p, end); break;
      default: return fail(im, "unknown rebase opcode", 0);
    }
    for (uint64_t k = 0; k < count; ++k) {
      uint8_t* at = segment_address(im, segment, offset);
      if (!at) return fail(im, "rebase outside its segment", 0);
      uint64_t value = le64(at) + (uint64_t)(uintptr_t)im->base;
      memcpy(at, &value, 8);
      offset += 8 + skip;
    }
  }
  return 0;
}

/* Binds one table; lazy tables hold many DONE-separated entries. */
static int bind(struct image* im, const uint8_t* p, uint32_t size, int lazy) {
  const uint8_t* end = p + size;
  int segment = -1, weak = 0;
  int64_t addend = 0;
  uint64_t offset = 0;
  const char* name = NULL;
  while (p < end) {
    uint8_t op = *p & 0xf0, imm = *p & 0x0f;
    ++p;
    uint64_t count = 0, skip = 0, after = 0;
    switch (op) {
      case 0x00:
        if (!lazy) return 0;
        break;
      /* Which library: names resolve alike from every one of them. */
      case 0x10: case 0x30: break;
      case 0x20: uleb(&p, end); break;
      case 0x40:
        weak = imm & 1; /* BIND_SYMBOL_FLAGS_WEAK_IMPORT */
        name = (const char*)p;
        p += strnlen(name, end - p) + 1;
        break;
      case 0x50: break; /* SET_TYPE_IMM: pointers only here */
      case 0x60: addend = sleb(&p, end); break;
      case 0x70: segment = imm; offset = uleb(&p, end); break;
      case 0x80: offset += uleb(&p, end); break;
      case 0x90: count = 1; break;
      case 0xa0: count = 1; after = uleb(&p, end); break;
      case 0xb0: count = 1; after = imm * 8u; break;
      case 0xc0: count = uleb(&p, end); skip = uleb(&p, end); break;
      default: return fail(im, "unknown bind opcode", 0);
    }
    for (uint64_t k = 0; k < count; ++k) {
      uint8_t* at = segment_address(im, segment, offset);
      if (!at || !name) return fail(im, "bind outside its segment", 0);
      void* target = resolve(name);
      if (!target && !weak) return fail(im, "unresolved import", name);
      uint64_t value = target ? (uint64_t)(uintptr_t)target + (uint64_t)addend : 0;
      memcpy(at, &value, 8);
      offset += 8 + skip;
    }
    offset += after;
  }
  return 0;
}

static int protect(struct image* im) {
  long page = sysconf(_SC_PAGESIZE);
  for (int i = 0; i < im->nsegments; ++i) {
    struct segment* s = &im->segments[i];
    uint64_t start = s->vmaddr & ~(uint64_t)(page - 1);
    int prot = (s->initprot & 1 ? PROT_READ : 0) | (s->initprot & 2 ? PROT_WRITE : 0) |
               (s->initprot & 4 ? PROT_EXEC : 0);
    if (mprotect(im->base + start, s->vmaddr + s->vmsize - start, prot) != 0)
      return fail(im, "mprotect failed", s->name);
  }
  __builtin___clear_cache((char*)im->base, (char*)im->base + im->span);
  return 0;
}

static void* find_symbol(struct image* im, const char* wanted) {
  for (uint32_t i = 0; i < im->nsyms; ++i) {
    const uint8_t* nl = im->file + im->symoff + 16 * i;
    uint8_t type = nl[4];
    if ((type & N_EXT) && (type & N_TYPE) == N_SECT &&
        !strcmp((const char*)im->file + im->stroff + le32(nl), wanted))
      return im->base + le64(nl + 8);
  }
  return NULL;
}

/* The slice of this processor in a fat file (or the file itself if thin). */
static int pick_slice(struct image* im, const uint8_t* file, size_t size) {
  im->file = file;
  im->size = size;
  if (size >= 8 && be32(file) == FAT_MAGIC) {
    uint32_t n = be32(file + 4);
    for (uint32_t i = 0; i < n && 8 + 20 * (i + 1) <= size; ++i) {
      const uint8_t* arch = file + 8 + 20 * i;
      uint32_t offset = be32(arch + 8), length = be32(arch + 12);
      if (be32(arch) == HOST_CPU && (uint64_t)offset + length <= size) {
        im->file = file + offset;
        im->size = length;
        return 0;
      }
    }
    return fail(im, "no slice for this processor", 0);
  }
  return 0;
}

static int load(const char* path, const char* setup_name, char* error, size_t error_size) {
  struct image im;
  memset(&im, 0, sizeof im);
  FILE* f = fopen(path, "rb");
  if (!f) {
    snprintf(error, error_size, "cannot open");
    return -1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t* file = malloc(size > 0 ? size : 1);
  int status = file && fread(file, 1, size, f) == (size_t)size ? 0 : fail(&im, "cannot read", 0);
  fclose(f);
  if (!status) status = pick_slice(&im, file, size);
  if (!status) status = parse(&im);
  if (!status) status = map_segments(&im);
  if (!status) status = rebase(&im);
  if (!status) status = bind(&im, im.bind, im.bind_size, 0);
  if (!status) status = bind(&im, im.lazy, im.lazy_size, 1);
  if (!status && im.weak_size > 1) status = fail(&im, "weak definitions to coalesce", 0);
  if (!status) status = protect(&im);
  void (*setup)(void) = NULL;
  if (!status) {
    setup = (void (*)(void))find_symbol(&im, setup_name);
    if (!setup) status = fail(&im, "no set-up routine", setup_name);
  }
  if (!status) {
    for (uint64_t k = 0; k < im.inits[1] / 8; ++k) {
      void (*init)(void) = (void (*)(void))(uintptr_t)le64(im.base + im.inits[0] + 8 * k);
      init();
    }
    setup();
  }
  if (status) snprintf(error, error_size, "%s", im.error);
  free(file); /* the mapped copy stays: its code now belongs to Pd's classes */
  return status;
}

void machoload_setup(void) {
  const char* folder = getenv("ZELTA_MACHO_LIBRARY");
  if (!folder) {
    pd_error(0, "machoload: ZELTA_MACHO_LIBRARY names no folder");
    return;
  }
  cxx_library = dlopen("libstdc++.so.6", RTLD_NOW | RTLD_LOCAL);
  DIR* dir = opendir(folder);
  if (!dir) {
    pd_error(0, "machoload: cannot read %s", folder);
    return;
  }
  int loaded = 0;
  struct dirent* entry;
  char names[64][256];
  int count = 0;
  while ((entry = readdir(dir)) && count < 64) {
    size_t n = strlen(entry->d_name);
    if (n > 7 && !strcmp(entry->d_name + n - 7, "~.d_fat"))
      snprintf(names[count++], sizeof names[0], "%s", entry->d_name);
  }
  closedir(dir);
  qsort(names, count, sizeof names[0], (int (*)(const void*, const void*))strcmp);
  for (int i = 0; i < count; ++i) {
    char setup[300], error[256];
    char* path = malloc(strlen(folder) + strlen(names[i]) + 2);
    if (!path) return;
    sprintf(path, "%s/%s", folder, names[i]);
    /* Name~.d_fat: _Name_tilde_setup */
    snprintf(setup, sizeof setup, "_%.*s_tilde_setup", (int)(strlen(names[i]) - 7), names[i]);
    if (load(path, setup, error, sizeof error) == 0)
      ++loaded;
    else
      pd_error(0, "machoload: %s: %s", names[i], error);
    free(path);
  }
  post("machoload: %d of %d Mach-O externals loaded", loaded, count);
}
