/* A qemu-user TCG plugin that counts the guest instructions a program executes between two
 * marker system calls and writes each count back to the program.
 *
 * Marker: system call KVR_ICOUNT_SYSCALL (a number no kernel assigns; qemu answers ENOSYS)
 * with a1 = 0 to open a window and a1 = 1 to close it; on closing, the instructions executed
 * since the opening call (the closing svc included) are written as one uint64 to the file
 * descriptor a2. qemu-user hands the guest's descriptors through unchanged, so a pipe the
 * program created carries the count back.
 *
 * Every instruction adds one to the counter inline, when it is reached, so a window counts
 * exactly what ran in it, independent of how qemu cuts translation blocks.
 *
 * Debian 12's qemu 7.2 speaks plugin API version 1 and ships no header for it: the types and
 * calls used here are declared below as qemu exports them. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#define KVR_ICOUNT_SYSCALL 0x4b56

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index,
                                              int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                                              uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                                              uint64_t a8);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op,
                                                void* ptr, uint64_t imm);
void qemu_plugin_outs(const char* string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* The program under test runs its windows on one thread; the library's idle worker threads
 * execute nothing while they wait, so one counter serves. */
static uint64_t executed;
static uint64_t window_start;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i) {
        qemu_plugin_register_vcpu_insn_exec_inline(qemu_plugin_tb_get_insn(tb, i),
                                                   QEMU_PLUGIN_INLINE_ADD_U64, &executed, 1);
    }
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num, uint64_t a1,
                       uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                       uint64_t a8)
{
    (void)id, (void)vcpu_index, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != KVR_ICOUNT_SYSCALL) {
        return;
    }
    if (a1 == 0) {
        window_start = executed;
        return;
    }
    const uint64_t count = executed - window_start;
    if (write((int)a2, &count, sizeof count) != (ssize_t)sizeof count) {
        qemu_plugin_outs("icount: could not hand the count back to the program\n");
    }
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const struct qemu_info_t* info,
                                                               int argc, char** argv)
{
    (void)info, (void)argc, (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    return 0;
}
