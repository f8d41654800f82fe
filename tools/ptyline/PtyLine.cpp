/*
 * Serves as the emulator's end of a serial line: a pseudo-terminal whose master end it reads and
 * writes, while it holds the terminal end open in raw mode for the program that opens it as its
 * port. Open sets up the line, together with a notifier on the master that turns incoming bytes
 * into Received, and optionally a symbolic link naming the device. Write and LineRate only work
 * between Open and Close. Close undoes Open and can be called any number of times.
 */
#include "ptyline/PtyLine.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PtyLine::PtyLine(QObject* parent) : QObject(parent) {}

PtyLine::~PtyLine() { Close(); }

QString PtyLine::Open(const QString& path) {
    // An open line is left as it is and its name is returned again.
    if (master_ >= 0) return path_.isEmpty() ? device_ : path_;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return {};
    // The terminal end cannot be opened until the master grants and unlocks it.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return {};
    }
    // ptsname returns a buffer it owns, so the name is copied into device_ at once.
    const char* name = ::ptsname(master);
    if (!name) {
        ::close(master);
        return {};
    }
    device_ = QString::fromLocal8Bit(name);
    // Holding the terminal end open keeps the line up while no program has it open, and
    // makes it raw before the program arrives.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0) {
        termios t{};
        if (::tcgetattr(slave_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    notifier_ = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyLine::onReadable);
    path_ = path;
    if (path_.isEmpty()) return device_;
    const QByteArray at = QFile::encodeName(path_);
    ::unlink(at.constData());
    if (::symlink(QFile::encodeName(device_).constData(), at.constData()) != 0) {
        Close();
        return {};
    }
    return path_;
}

void PtyLine::Close() {
    if (notifier_) {
        // The notifier is deleted later, not at once, because Close may run inside a slot reached
        // from that notifier's own signal.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    // Both descriptors are marked closed, so IsOpen turns false and a second Close does nothing.
    master_ = slave_ = -1;
}

bool PtyLine::Write(const QByteArray& bytes) {
    if (master_ < 0) return false;
    qsizetype off = 0;
    // Partial writes continue from the offset they reached; the result is true even when part of
    // the bytes is dropped.
    while (off < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + off, static_cast<size_t>(bytes.size() - off));
        if (n > 0) {
            off += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the program is not reading; the rest is lost as on a real line
        }
    }
    return true;
}

qint32 PtyLine::LineRate() const {
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return 0;
    // Only these standard rates are recognised; any other rate reads as 0, as does a closed line.
    switch (::cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

void PtyLine::onReadable() {
    char buf[512];
    QByteArray got;
    // Reads until the master has nothing left, then emits everything in a single Received per
    // notification.
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (!got.isEmpty()) emit Received(got);
}
