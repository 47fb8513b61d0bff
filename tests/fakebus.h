// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A session bus on a socket of its own that behaves as told: it answers as
// a bus does, takes connections and says nothing, or something between.
class FakeBus
{
public:
    enum class Mode {
        Answers,     // signs the client in and answers its Hello
        Silent,      // takes the connection and never says a word
        SilentHello, // signs the client in, then never answers its Hello
        Refuses,     // refuses the way the client signs in
        Closes,      // closes each connection at once
        QueueFull,   // its queue of waiting connections is full
        Floods,      // sends bytes without end and no line break
    };
    // NonceTcp: tcp, the client's first 16 bytes those of a nonce file
    // made at the name given.
    enum class Where { Path, Abstract, Tcp, NonceTcp };

    FakeBus(Mode mode, Where where, const QByteArray &name)
        : m_mode(mode)
    {
        if (where == Where::Tcp || where == Where::NonceTcp) {
            m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof at;
            m_ok = ::bind(m_listener, reinterpret_cast<sockaddr *>(&at), size) == 0
                && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&at), &size) == 0;
            m_address = "tcp:host=127.0.0.1,port=" + QByteArray::number(ntohs(at.sin_port));
            if (where == Where::NonceTcp) {
                m_nonce = QByteArray::number(qulonglong(::getpid())).rightJustified(16, 'n');
                const int f = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                m_ok = m_ok && f >= 0 && ::write(f, m_nonce.constData(), 16) == 16;
                if (f >= 0)
                    ::close(f);
                m_address = "nonce-" + m_address + ",noncefile=" + name.toPercentEncoding("/");
            }
        } else {
            m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            std::memset(&m_at, 0, sizeof m_at);
            m_at.sun_family = AF_UNIX;
            const std::size_t skip = where == Where::Abstract ? 1 : 0;
            std::memcpy(m_at.sun_path + skip, name.constData(), std::size_t(name.size()));
            m_size = socklen_t(offsetof(sockaddr_un, sun_path) + skip + std::size_t(name.size()) + (1 - skip));
            m_ok = ::bind(m_listener, reinterpret_cast<sockaddr *>(&m_at), m_size) == 0;
            m_address = (where == Where::Abstract ? "unix:abstract=" : "unix:path=") + name.toPercentEncoding("/");
        }
        m_ok = m_ok && ::listen(m_listener, mode == Mode::QueueFull ? 0 : 16) == 0 && ::pipe2(m_stop, O_CLOEXEC) == 0;
        if (!m_ok)
            return;
        if (mode == Mode::QueueFull) {
            // Connections nobody takes, until the next one cannot even wait.
            for (;;) {
                const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                m_clients.push_back(c);
                if (::connect(c, reinterpret_cast<sockaddr *>(&m_at), m_size) != 0)
                    break;
            }
        } else if (mode != Mode::Silent) {
            m_thread = std::thread([this] { serve(); });
        }
    }
    ~FakeBus()
    {
        if (m_thread.joinable()) {
            (void)::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : m_clients)
            ::close(fd);
        for (int fd : {m_listener, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    FakeBus(const FakeBus &) = delete;
    FakeBus &operator=(const FakeBus &) = delete;

    bool isValid() const { return m_ok; }
    QByteArray address() const { return m_address; }

private:
    // Waits for fd or the stop; false on the stop.
    bool wait(int fd, short events = POLLIN) const
    {
        pollfd p[] = {{fd, events, 0}, {m_stop[0], POLLIN, 0}};
        return ::poll(p, 2, -1) > 0 && !p[1].revents && !(p[0].revents & (POLLERR | POLLHUP));
    }
    bool waitWritable(int fd) const { return wait(fd, POLLOUT); }
    void serve()
    {
        while (wait(m_listener)) {
            const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (m_mode == Mode::Closes) {
                ::close(c);
                continue;
            }
            m_clients.push_back(c);
            char buffer[512];
            QByteArray got;
            if (!m_nonce.isEmpty()) {
                while (got.size() < 16 && wait(c)) {
                    const ssize_t n = ::read(c, buffer, size_t(16 - got.size()));
                    if (n <= 0)
                        break;
                    got.append(buffer, n);
                }
                if (got != m_nonce)
                    continue; // no word to a client without the nonce
                got.clear();
            }
            if (m_mode == Mode::Floods) {
                const QByteArray lots(1 << 16, 'x');
                while (waitWritable(c)) {
                    const ssize_t n = ::send(c, lots.constData(), size_t(lots.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n < 0 && errno != EAGAIN && errno != EINTR)
                        break;
                }
                continue;
            }
            while (!got.contains("\r\n") && wait(c)) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got.append(buffer, n);
            }
            if (m_mode == Mode::Refuses) {
                (void)::write(c, "REJECTED EXTERNAL\r\n", 19);
                continue;
            }
            (void)::write(c, "OK 0123456789abcdef0123456789abcdef\r\n", 37);
            if (m_mode == Mode::SilentHello || !wait(c) || ::read(c, buffer, sizeof buffer) <= 0)
                continue;
            // The start of a method return.
            (void)::write(c, "l\2\1\1\0\0\0\0\1\0\0\0\0\0\0\0", 16);
        }
    }

    Mode m_mode;
    bool m_ok = false;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    sockaddr_un m_at{};
    socklen_t m_size = 0;
    QByteArray m_address;
    QByteArray m_nonce;
    std::vector<int> m_clients;
    std::thread m_thread;
};
