/* A QEMU TCG plugin that counts the guest's data accesses whose address is
 * not a multiple of their size, by the address of the instruction that made
 * them. An ARMv4T core does not carry such an access out: a word load
 * returns the aligned word rotated, a store ignores the low address bits.
 * QEMU carries it out as if the core could, so a program for the console
 * would pass every test under emulation and still misbehave on it.
 *
 * Argument out=DIR (required): when the guest exits, the plugin writes
 * DIR/PID, the process id being the guest's, or where a process that had the
 * same id before wrote that, DIR/PID.1, DIR/PID.2, ...: the first name not
 * taken, so that no report is written over:
 *   program PATH                     the guest program qemu ran
 *   accesses N                       every data access counted
 *   unaligned N                      those not aligned to their size
 *   site ADDRESS load|store SIZE N   one line per instruction and kind
 * A process forked by the guest writes its own file, its counts including
 * its parent's up to the fork. Nothing is written when the guest is killed,
 * so a missing file means a run that did not end by itself. */
#include <glib.h>
#include <qemu-plugin.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static char *outDir;
static uint64_t accesses;
static uint64_t unaligned;
/* Key: the instruction's address, whether a store and the size's shift,
 * packed as (address << 4) | (store << 3) | shift; value: the count. Only
 * unaligned accesses reach it, so the lock is off the common path. */
static GHashTable *sites;
static GMutex sitesLock;

static void onAccess(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void *insn)
{
    (void)vcpu;
    const unsigned shift = qemu_plugin_mem_size_shift(info);
    __atomic_fetch_add(&accesses, 1, __ATOMIC_RELAXED);
    if ((vaddr & ((UINT64_C(1) << shift) - 1)) == 0) {
        return;
    }
    __atomic_fetch_add(&unaligned, 1, __ATOMIC_RELAXED);
    const uint64_t key = ((uint64_t)(uintptr_t)insn << 4) |
                         ((uint64_t)qemu_plugin_mem_is_store(info) << 3) | shift;
    g_mutex_lock(&sitesLock);
    uint64_t *count = g_hash_table_lookup(sites, &key);
    if (count == NULL) {
        uint64_t *newKey = g_new(uint64_t, 1);
        *newKey = key;
        count = g_new0(uint64_t, 1);
        g_hash_table_insert(sites, newKey, count);
    }
    ++*count;
    g_mutex_unlock(&sitesLock);
}

static void onTranslation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t count = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < count; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        qemu_plugin_register_vcpu_mem_cb(insn, onAccess, QEMU_PLUGIN_CB_NO_REGS,
                                         QEMU_PLUGIN_MEM_RW,
                                         (void *)(uintptr_t)qemu_plugin_insn_vaddr(insn));
    }
}

/* The report's file, made under the first of its names not taken (which
 * *path is left holding); NULL where it cannot be made. */
static FILE *createReport(char **path)
{
    for (unsigned taken = 0;; taken++) {
        *path = taken == 0 ? g_strdup_printf("%s/%ld", outDir, (long)getpid())
                           : g_strdup_printf("%s/%ld.%u", outDir, (long)getpid(), taken);
        const int fd = open(*path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            FILE *out = fdopen(fd, "w");
            if (out == NULL) {
                close(fd);
            }
            return out;
        }
        if (errno != EEXIST) {
            return NULL;
        }
        g_free(*path);
    }
}

static void onExit(qemu_plugin_id_t id, void *data)
{
    (void)id;
    (void)data;
    char *path;
    FILE *out = createReport(&path);
    if (out == NULL) {
        fprintf(stderr, "unaligned_accesses: cannot write %s\n", path);
        g_free(path);
        return;
    }
    fprintf(out, "program %s\naccesses %" PRIu64 "\nunaligned %" PRIu64 "\n",
            qemu_plugin_path_to_binary(), accesses, unaligned);
    GHashTableIter at;
    gpointer key, count;
    g_hash_table_iter_init(&at, sites);
    while (g_hash_table_iter_next(&at, &key, &count)) {
        const uint64_t site = *(const uint64_t *)key;
        fprintf(out, "site 0x%08" PRIx64 " %s %u %" PRIu64 "\n", site >> 4,
                (site & 8) ? "store" : "load", 1u << (site & 7), *(const uint64_t *)count);
    }
    fclose(out);
    g_free(path);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                           int argc, char **argv)
{
    (void)info;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0) {
            outDir = g_strdup(argv[i] + 4);
        } else {
            fprintf(stderr, "unaligned_accesses: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    if (outDir == NULL) {
        fprintf(stderr, "unaligned_accesses: needs out=DIR\n");
        return -1;
    }
    sites = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, g_free);
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslation);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
