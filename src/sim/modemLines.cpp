/*
 * Installs a seccomp filter that makes the kernel fail the ioctls which set modem lines, with an
 * error number chosen by the caller. The arguments are checked first, then a small BPF program is
 * built around the error and handed to the kernel.
 */
#include "modemLines.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kliro::sim {

namespace {

#if defined(__x86_64__)
constexpr quint32 ThisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 ThisArch = AUDIT_ARCH_AARCH64;
#else
// Zero stands for a processor without a filter; RefuseModemLines gives up on it before building
// anything.
constexpr quint32 ThisArch = 0;
#endif

// The request is the ioctl's second argument; its low 32 bits name it (little-endian).
constexpr quint32 RequestOffset = offsetof(seccomp_data, args) + sizeof(quint64);

} // namespace

bool RefuseModemLines(int error, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (ThisArch == 0)
        return fail(QStringLiteral("no seccomp filter for this processor"));
    // The error shares a 32-bit word with the filter's action and has only the low 16 bits; a
    // larger number would spill into the action.
    if (error <= 0 || quint32(error) > SECCOMP_RET_DATA)
        return fail(QStringLiteral("no such error number: %1").arg(error));

    const quint32 refuse = SECCOMP_RET_ERRNO | quint32(error);
    // The architecture is tested first because system call numbers differ between architectures.
    // Jump counts are instructions to skip: 3, 2 and 1 all land on the final refusal, so adding or
    // removing a line there means recounting. Reading the lines with TIOCMGET stays allowed.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, RequestOffset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCMBIS, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCMBIC, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCMSET, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    // Without no_new_privs, set first below, the kernel turns down a filter from an unprivileged
    // process.
    const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};

    // Every thread of the process, those already running too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

} // namespace kliro::sim
