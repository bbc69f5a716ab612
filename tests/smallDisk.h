// A small disk the test can fill to the last byte: a tmpfs mounted in a mount namespace of the
// test's own, made at the start of its main (MakeMountNamespace), so that the programs it starts
// see the tmpfs too and the mount goes away with the test. Where no namespace can be made, the
// cases that need the disk are skipped and say why (SKIP_WITHOUT).
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kliro::test {

// Why this process has no mount namespace of its own; empty when it has one.
inline QString noMountNamespace;

// Called first in main, before any thread starts: a namespace of users is refused to a process
// with threads.
inline void MakeMountNamespace()
{
    // As root, a namespace of mounts; otherwise one inside a namespace of users where this user
    // is root, where the system allows that.
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            noMountNamespace = QStringLiteral("no mount namespace: %1").arg(errno);
            return;
        }
        const auto writeTo = [](const char *path, const QByteArray &text) {
            const int fd = ::open(path, O_WRONLY);
            const bool written = fd >= 0 && ::write(fd, text.constData(), text.size()) > 0;
            if (fd >= 0)
                ::close(fd);
            return written;
        };
        writeTo("/proc/self/setgroups", "deny");
        if (!writeTo("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !writeTo("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
            noMountNamespace = QStringLiteral("no user mapping in the namespace");
            return;
        }
    }
    // Mounts made here stay here.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        noMountNamespace = QStringLiteral("mounts not private: %1").arg(errno);
}

inline int modeOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 0777);
}

// A tmpfs of `kilobytes` that the test can fill to the last byte and free again.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes)
    {
        if (!noMountNamespace.isEmpty())
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        mounted = mount("tmpfs", QFile::encodeName(root()).constData(), "tmpfs", 0,
                        options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(QFile::encodeName(root()).constData(), MNT_DETACH);
    }
    bool usable() const { return mounted; }
    QString root() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // Takes every free block: the next write that needs one is refused with "no space".
    void fill()
    {
        QFile filler(filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    void free() { QVERIFY(QFile::remove(filePath(QStringLiteral("filler")))); }

private:
    QTemporaryDir dir;
    bool mounted = false;
};

#define SKIP_WITHOUT(disk)                                                                         \
    if (!(disk).usable())                                                                          \
        QSKIP(qPrintable(u"no tmpfs could be mounted here: "_qs +                                  \
                         (noMountNamespace.isEmpty() ? u"mount refused"_qs : noMountNamespace)));

} // namespace kliro::test
