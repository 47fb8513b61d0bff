// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qtstart.h"

#include "texts/texts.h"

#include <QList>
#include <QMessageLogContext>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

using Connection = std::pair<Connect, int>;

Connection connectToUnix(const BusAddress &address, Clock::time_point deadline)
{
    const QByteArray path = address.value("path");
    const QByteArray name = path.isEmpty() ? address.value("abstract") : path;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // An abstract name starts with a NUL and has none at its end.
    const std::size_t at = path.isEmpty() ? 1 : 0;
    // Listen-only keys (tmpdir, dir, runtime) or no name: libdbus goes on
    // to the next address.
    if (name.isEmpty() || at + std::size_t(name.size()) >= sizeof to.sun_path)
        return {Connect::Refused, -1};
    std::memcpy(to.sun_path + at, name.constData(), std::size_t(name.size()));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + at + std::size_t(name.size()) + (1 - at));
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd() < 0)
        return {Connect::Refused, -1};
    const Connect c = connectTo(s.fd(), reinterpret_cast<const sockaddr *>(&to), size, deadline);
    return {c, c == Connect::Done ? s.release() : -1};
}

// Looks a host up within the time limit: a name server that does not answer
// would keep libdbus waiting as long. Hung when time ran out.
std::pair<Connect, addrinfo *> lookUp(const BusAddress &address, Clock::time_point deadline)
{
    QByteArray host = address.value("host");
    if (host.isEmpty() || host == "localhost")
        host = "127.0.0.1";
    const QByteArray family = address.value("family");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
    hints.ai_flags = AI_NUMERICSERV;
    const QByteArray port = address.value("port");
    // The look-up may outlive this call; its thread then frees what it found.
    struct LookUp
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
        addrinfo *found = nullptr;
    };
    const auto state = std::make_shared<LookUp>();
    std::thread([state, host, port, hints] {
        addrinfo *found = nullptr;
        if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
            found = nullptr;
        const std::lock_guard held(state->lock);
        if (state->abandoned) {
            if (found)
                ::freeaddrinfo(found);
            return;
        }
        state->done = true;
        state->found = found;
        state->ended.notify_one();
    }).detach();
    std::unique_lock held(state->lock);
    if (!state->ended.wait_until(held, deadline, [&] { return state->done; })) {
        state->abandoned = true;
        return {Connect::Hung, nullptr};
    }
    return {state->found ? Connect::Done : Connect::Refused, state->found};
}

Connection connectToTcp(const BusAddress &address, Clock::time_point deadline)
{
    const auto [looked, found] = lookUp(address, deadline);
    if (looked != Connect::Done)
        return {looked, -1};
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
    return {c, fd};
}

bool sendAll(int fd, QByteArrayView bytes, Clock::time_point deadline);

// nonce-tcp: a tcp connection on which the client first sends the 16 bytes
// of the nonce file; without them the bus closes it.
Connection connectToNonceTcp(const BusAddress &address, Clock::time_point deadline)
{
    QByteArray nonce(16, '\0');
    const int file = ::open(address.value("noncefile").constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool read = file >= 0 && ::read(file, nonce.data(), std::size_t(nonce.size())) == nonce.size();
    if (file >= 0)
        ::close(file);
    if (!read)
        return {Connect::Refused, -1}; // libdbus cannot connect either
    Connection c = connectToTcp(address, deadline);
    if (c.first == Connect::Done && !sendAll(c.second, nonce, deadline)) {
        ::close(c.second);
        return {Connect::Refused, -1};
    }
    return c;
}

// unixexec: the bus is a program spoken to on its standard input and
// output, as libdbus starts it (path, argv0, argv1, ...). It is started
// here to be asked, and killed once it answered or time ran out.
class ExecutedBus
{
public:
    ExecutedBus(const BusAddress &address)
    {
        const QByteArray path = address.value("path");
        QList<QByteArray> args;
        for (int i = 0;; ++i) {
            const QByteArray key = "argv" + QByteArray::number(i);
            const auto has = std::any_of(address.keys.begin(), address.keys.end(),
                                         [&](const auto &pair) { return pair.first == key; });
            if (!has && i > 0)
                break;
            args << (has ? address.value(key) : path);
        }
        int pair[2];
        if (path.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        if (::posix_spawnp(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (m_pid > 0) {
            m_fd = pair[0];
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        } else {
            ::close(pair[0]);
        }
    }
    ~ExecutedBus()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // One stuck in the kernel (a dead network file system) is left.
        for (int i = 0; i < 20 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ExecutedBus(const ExecutedBus &) = delete;
    ExecutedBus &operator=(const ExecutedBus &) = delete;

    int fd() const { return m_fd; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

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

// Reads until what came holds the end wanted, the bus closes or time is up,
// also while bytes keep coming: a stream without the end is no answer. A
// sign-in line is short; what runs past this length is none either.
template<typename Ends>
Reply readReply(int fd, QByteArray &into, Ends ends, Clock::time_point deadline)
{
    constexpr qsizetype longest = 16384;
    char buffer[512];
    while (!ends(into)) {
        if (Clock::now() >= deadline || into.size() > longest)
            return Reply::Silent;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
    // then waits for that bus; one it cannot use (a kind it does not know,
    // keys only for listening) it passes over.
    for (const QByteArray &text : addresses.split(';')) {
        if (text.isEmpty())
            continue;
        const std::optional<BusAddress> address = parseAddress(text);
        if (!address)
            return BusAnswer::NotProbed; // libdbus refuses the whole list
        // Starts a bus of its own, or finds one through X: it answers.
        if (address->transport == "autolaunch")
            return BusAnswer::NotProbed;
        if (address->transport == "unixexec") {
            const ExecutedBus bus(*address);
            if (bus.fd() < 0)
                continue;
            const BusAnswer answer = greet(bus.fd(), deadline);
            if (answer == BusAnswer::Unreachable)
                continue;
            return answer;
        }
        Connection connected{Connect::Refused, -1};
        if (address->transport == "unix")
            connected = connectToUnix(*address, deadline);
        else if (address->transport == "tcp")
            connected = connectToTcp(*address, deadline);
        else if (address->transport == "nonce-tcp")
            connected = connectToNonceTcp(*address, deadline);
        const auto [how, fd] = connected;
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
