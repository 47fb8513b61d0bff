// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qtstart.h"

#include "texts/texts.h"

#include <QList>
#include <QMessageLogContext>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tabulo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One address of a D-Bus address list: its transport and its keys, their
// values unescaped.
struct BusAddress
{
    QByteArray transport;
    QList<std::pair<QByteArray, QByteArray>> keys;

    QByteArray value(QByteArrayView key) const
    {
        for (const auto &[k, v] : keys) {
            if (k == key)
                return v;
        }
        return {};
    }
};

std::optional<BusAddress> parseAddress(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    BusAddress address;
    address.transport = text.left(colon);
    const QByteArray keys = text.mid(colon + 1);
    if (keys.isEmpty())
        return address;
    for (const QByteArray &pair : keys.split(',')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        address.keys.append({pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1))});
    }
    return address;
}

class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left > 0 ? int(left) : 0);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

enum class Connect { Done, Refused, Hung };

Connect connectTo(int fd, const sockaddr *to, socklen_t size, Clock::time_point deadline)
{
    if (::connect(fd, to, size) == 0)
        return Connect::Done;
    // A listener whose queue is full: the blocking connect libdbus makes
    // would wait for it.
    if (errno == EAGAIN)
        return Connect::Hung;
    if (errno != EINPROGRESS && errno != EINTR)
        return Connect::Refused;
    if (!waitFor(fd, POLLOUT, deadline))
        return Connect::Hung;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return Connect::Refused;
    return Connect::Done;
}

// A connection to a unix: (path or abstract name) or tcp: (numeric host)
// address; nothing where the address is not one of those.
std::optional<std::pair<Connect, int>> connectToBus(const BusAddress &address, Clock::time_point deadline)
{
    if (address.transport == "unix") {
        const QByteArray path = address.value("path");
        const QByteArray name = path.isEmpty() ? address.value("abstract") : path;
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        // An abstract name starts with a NUL and has none at its end.
        const std::size_t at = path.isEmpty() ? 1 : 0;
        if (name.isEmpty() || at + std::size_t(name.size()) >= sizeof to.sun_path)
            return std::nullopt;
        std::memcpy(to.sun_path + at, name.constData(), std::size_t(name.size()));
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + at + std::size_t(name.size()) + (1 - at));
        Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (s.fd() < 0)
            return std::pair(Connect::Refused, -1);
        const Connect c = connectTo(s.fd(), reinterpret_cast<const sockaddr *>(&to), size, deadline);
        return std::pair(c, c == Connect::Done ? s.release() : -1);
    }
    if (address.transport == "tcp") {
        QByteArray host = address.value("host");
        if (host.isEmpty() || host == "localhost")
            host = "127.0.0.1";
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // A name to look up could keep this waiting on the network.
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo *found = nullptr;
        if (::getaddrinfo(host.constData(), address.value("port").constData(), &hints, &found) != 0)
            return std::nullopt;
        Connect c = Connect::Refused;
        int fd = -1;
        for (const addrinfo *a = found; a && fd < 0; a = a->ai_next) {
            Socket s(::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (s.fd() < 0)
                continue;
            c = connectTo(s.fd(), a->ai_addr, a->ai_addrlen, deadline);
            if (c == Connect::Done)
                fd = s.release();
            else if (c == Connect::Hung)
                break;
        }
        ::freeaddrinfo(found);
        return std::pair(c, fd);
    }
    return std::nullopt;
}

bool sendAll(int fd, QByteArrayView bytes, Clock::time_point deadline)
{
    while (!bytes.isEmpty()) {
        const ssize_t n = ::send(fd, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        if (n > 0)
            bytes = bytes.sliced(n);
        else if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
            continue;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

enum class Reply { Got, Closed, Silent };

// Reads until what came holds the end wanted, the bus closes or time is up.
template<typename Ends>
Reply readReply(int fd, QByteArray &into, Ends ends, Clock::time_point deadline)
{
    char buffer[512];
    while (!ends(into)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            into.append(buffer, n);
        else if (n == 0)
            return Reply::Closed;
        else if (errno == EAGAIN && !waitFor(fd, POLLIN, deadline))
            return Reply::Silent;
        else if (errno != EAGAIN && errno != EINTR)
            return Reply::Closed;
    }
    return Reply::Got;
}

// The bus's Hello call, the first message a client sends once signed in.
QByteArray helloMessage()
{
    QByteArray m;
    const auto pad = [&m](qsizetype to) {
        while (m.size() % to)
            m.append('\0');
    };
    const auto u32 = [&m](quint32 v) { m.append(reinterpret_cast<const char *>(&v), sizeof v); };
    const auto field = [&](char code, char type, QByteArrayView value) {
        pad(8);
        m.append(code).append('\1').append(type).append('\0');
        u32(quint32(value.size()));
        m.append(value).append('\0');
    };
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN || Q_BYTE_ORDER == Q_BIG_ENDIAN);
    m.append(Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 'l' : 'B').append("\1\0\1", 3); // a method call, protocol 1
    u32(0); // no body
    u32(1); // serial
    u32(0); // the header fields' length, set below
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const quint32 fields = quint32(m.size() - 16);
    std::memcpy(m.data() + 12, &fields, sizeof fields);
    pad(8);
    return m;
}

// Signs in as libdbus does and says Hello: any reply is an answer.
BusAnswer greet(int fd, Clock::time_point deadline)
{
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    if (!sendAll(fd, QByteArray("\0AUTH EXTERNAL ", 15) + uid + "\r\n", deadline))
        return BusAnswer::Unreachable;
    QByteArray line;
    const auto lineEnds = [](const QByteArray &r) { return r.contains("\r\n"); };
    switch (readReply(fd, line, lineEnds, deadline)) {
    case Reply::Silent:
        return BusAnswer::Silent;
    case Reply::Closed:
        return BusAnswer::Unreachable;
    case Reply::Got:
        break;
    }
    // A refused way of signing in is an answer too: libdbus tries another.
    if (!line.startsWith("OK "))
        return BusAnswer::Answers;
    if (!sendAll(fd, "BEGIN\r\n" + helloMessage(), deadline))
        return BusAnswer::Unreachable;
    QByteArray reply;
    const auto anything = [](const QByteArray &r) { return !r.isEmpty(); };
    switch (readReply(fd, reply, anything, deadline)) {
    case Reply::Silent:
        return BusAnswer::Silent;
    case Reply::Closed:
        return BusAnswer::Unreachable;
    case Reply::Got:
        break;
    }
    return BusAnswer::Answers;
}

// The address of the session bus libdbus would use: the variable's, else
// the user's bus socket in the runtime folder; empty where it would start
// a bus of its own (autolaunch), which answers.
QByteArray sessionBusAddress()
{
    const QByteArray set = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!set.isEmpty())
        return set;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QByteArray path = runtime + "/bus";
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return "unix:path=" + path;
}

// What Qt says while it starts, held back until it stands: if it cannot
// start, one line of ours replaces all of it.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// Qt's own threads may speak while the application is made.
std::mutex heldLock;
std::vector<HeldMessage> heldMessages;
QtMessageHandler qtsHandler = nullptr;
QString platformArgument;
QString displayArgument;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        const std::lock_guard held(heldLock);
        heldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // Qt would abort, leaving a core behind.
    const QString platform = platformArgument.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformArgument;
    const QString x = displayArgument.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayArgument;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString line;
    if (!platform.isEmpty() && !platform.startsWith(u"xcb") && !platform.startsWith(u"wayland"))
        line = texts::windowSystemFailed(platform);
    else if (x.isEmpty() && wayland.isEmpty())
        line = texts::noDisplay();
    else
        line = texts::displayUnreachable(platform.startsWith(u"wayland") || x.isEmpty() ? wayland : x);
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

BusAnswer probeBus(const QByteArray &addresses, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    // libdbus takes the first address of the list it can connect to, and
    // then waits for that bus.
    for (const QByteArray &text : addresses.split(';')) {
        if (text.isEmpty())
            continue;
        const std::optional<BusAddress> address = parseAddress(text);
        if (!address)
            return BusAnswer::NotProbed;
        const auto connected = connectToBus(*address, deadline);
        if (!connected)
            return BusAnswer::NotProbed;
        const auto [how, fd] = *connected;
        if (how == Connect::Hung)
            return BusAnswer::Silent;
        if (how == Connect::Done) {
            const Socket bus(fd);
            return greet(bus.fd(), deadline);
        }
    }
    return BusAnswer::Unreachable;
}

QStringList leaveOutSilentBuses(std::chrono::milliseconds limit)
{
    struct Bus
    {
        const char *variable;
        QByteArray address;
        std::future<BusAnswer> answer;
    };
    Bus buses[] = {{"DBUS_SESSION_BUS_ADDRESS", sessionBusAddress(), {}},
                   {"AT_SPI_BUS_ADDRESS", qgetenv("AT_SPI_BUS_ADDRESS"), {}}};
    // At once, so that two silent buses cost the time of one.
    for (Bus &bus : buses) {
        if (!bus.address.isEmpty())
            bus.answer = std::async(std::launch::async, probeBus, bus.address, limit);
    }
    QStringList left;
    for (Bus &bus : buses) {
        if (!bus.answer.valid() || bus.answer.get() != BusAnswer::Silent)
            continue;
        ::setenv(bus.variable, "disabled:", 1);
        left << QLatin1String(bus.variable);
        std::fputs((texts::busSilent(QString::fromLocal8Bit(bus.address)) + u'\n').toLocal8Bit().constData(),
                   stderr);
    }
    return left;
}

void beforeQtStarts(const QStringList &qtArguments)
{
    // A healthy bus answers in a few milliseconds.
    leaveOutSilentBuses(std::chrono::seconds(1));
    // Qt's own options name the window system and the X display.
    for (qsizetype i = 1; i + 1 < qtArguments.size(); ++i) {
        const QString &option = qtArguments.at(i);
        if (option == u"-platform" || option == u"--platform")
            platformArgument = qtArguments.at(i + 1);
        else if (option == u"-display" || option == u"--display")
            displayArgument = qtArguments.at(i + 1);
    }
    qtsHandler = qInstallMessageHandler(holdMessage);
}

void qtStarted()
{
    qInstallMessageHandler(qtsHandler);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(heldLock);
        held = std::exchange(heldMessages, {});
    }
    for (const HeldMessage &m : held) {
        const auto text = [](const QByteArray &s) { return s.isNull() ? nullptr : s.constData(); };
        const QMessageLogContext context(text(m.file), m.line, text(m.function), text(m.category));
        qtsHandler(m.type, context, m.text);
    }
}

} // namespace tabulo::platform
