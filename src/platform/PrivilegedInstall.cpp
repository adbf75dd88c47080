#include "platform/PrivilegedInstall.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vesko::platform {

namespace {

constexpr std::string_view kInstallFailed = "Failed to install package";
constexpr const char* kPrompt = "Enter your password to install the update:";

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) { }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            close(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

std::optional<Pipe> make_pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    return Pipe {Fd(fds[0]), Fd(fds[1])};
}

// Where a child's standard stream goes: the program's own (-1), or an fd.
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts `argv[0]`, found on PATH, with a clean signal state (a worker thread
// may block signals, and the child must not inherit that). The error is the
// system's message for a program that could not be started.
Result<pid_t> start(const std::vector<std::string>& argv, const Streams& streams)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::array<std::pair<int, int>, 3> redirects {{{streams.in, 0}, {streams.out, 1}, {streams.err, 2}}};
    for (auto [from, to] : redirects)
        if (from >= 0)
            posix_spawn_file_actions_adddup2(&actions, from, to);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return make_error(std::strerror(error));
    return pid;
}

// Waits for the child; true when it exited by itself with status 0.
bool exited_cleanly(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads `fds` until every one has ended, handing what comes to `keep`. The
// reading goes on to the end so a child never blocks on a full pipe.
void drain(std::vector<int> fds, const std::function<void(std::span<const char>)>& keep)
{
    std::array<char, 4096> scratch {};
    while (!fds.empty()) {
        std::vector<pollfd> polled;
        for (int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        std::vector<int> open;
        for (const pollfd& entry : polled) {
            if (entry.revents == 0) {
                open.push_back(entry.fd);
                continue;
            }
            ssize_t got = read(entry.fd, scratch.data(), scratch.size());
            if (got > 0)
                keep({scratch.data(), static_cast<std::size_t>(got)});
            if (got > 0 || (got < 0 && errno == EINTR))
                open.push_back(entry.fd);
        }
        fds = std::move(open);
    }
    explicit_bzero(scratch.data(), scratch.size());
}

Result<bool> run(const std::vector<std::string>& argv, const Streams& streams = {})
{
    return start(argv, streams).map([](pid_t pid) { return exited_cleanly(pid); });
}

// A password, held in one fixed buffer that is wiped when it goes away, so no
// copy of it is left in freed memory.
class Password {
public:
    ~Password() { clear(); }

    void clear()
    {
        explicit_bzero(m_bytes.data(), m_bytes.size());
        m_size = 0;
        m_overflow = false;
    }

    // Appends what a prompt printed; false once there is more than the buffer
    // holds (such a password is not taken).
    bool append(std::span<const char> text)
    {
        if (text.size() > capacity() - m_size) {
            m_overflow = true;
            return false;
        }
        std::memcpy(m_bytes.data() + m_size, text.data(), text.size());
        m_size += text.size();
        return true;
    }
    bool overflowed() const { return m_overflow; }

    // The white space around the prompt's output is not part of the password;
    // a line feed is appended for sudo to read.
    void trim_and_end_line()
    {
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
        std::size_t begin = 0;
        while (begin < m_size && space(m_bytes[begin]))
            ++begin;
        std::size_t end = m_size;
        while (end > begin && space(m_bytes[end - 1]))
            --end;
        std::memmove(m_bytes.data(), m_bytes.data() + begin, end - begin);
        explicit_bzero(m_bytes.data() + (end - begin), m_size - (end - begin));
        m_size = end - begin;
        m_bytes[m_size++] = '\n';
    }
    std::span<const char> line() const { return {m_bytes.data(), m_size}; }

private:
    std::size_t capacity() const { return m_bytes.size() - 1; }  // room for the line feed

    std::array<char, 4096> m_bytes {};
    std::size_t m_size = 0;
    bool m_overflow = false;
};

// Runs a graphical password prompt; true with `password` filled when the user
// gave one (the prompt exited with status 0).
bool ask_password(const std::vector<std::string>& argv, Password& password)
{
    password.clear();
    Fd null_in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd null_out(open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto out = make_pipe();
    if (!out || null_in.get() < 0 || null_out.get() < 0)
        return false;
    auto pid = start(argv, {null_in.get(), out->write.get(), null_out.get()});
    out->write.reset();
    if (!pid)
        return false;
    drain({out->read.get()}, [&](std::span<const char> text) { password.append(text); });
    if (!exited_cleanly(*pid) || password.overflowed())
        return false;
    password.trim_and_end_line();
    return true;
}

// Writes `bytes` to a pipe whose reader may already be gone. SIGPIPE would
// end the whole program, so it is held back for this thread and a pending
// one taken away; the write fails with EPIPE instead.
void write_to_child(int fd, std::span<const char> bytes)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    bool broken = false;
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            broken = errno == EPIPE;
            break;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (broken && !sigismember(&saved, SIGPIPE)) {
        timespec no_wait {};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// sudo -S reads the password from its standard input; its output is read and
// dropped so that it can never block on a full pipe.
Result<bool> run_sudo_with_password(const std::vector<std::string>& argv, const Password& password)
{
    auto in = make_pipe();
    auto out = make_pipe();
    auto err = make_pipe();
    if (!in || !out || !err)
        return make_error(std::strerror(errno));
    auto pid = start(argv, {in->read.get(), out->write.get(), err->write.get()});
    in->read.reset();
    out->write.reset();
    err->write.reset();
    if (!pid)
        return tl::unexpected(pid.error());
    write_to_child(in->write.get(), password.line());
    in->write.reset();
    drain({out->read.get(), err->read.get()}, [](std::span<const char>) { });
    return exited_cleanly(*pid);
}

} // namespace

Result<void> run_privileged_install(const std::string& command, const std::string& option,
    const std::filesystem::path& package)
{
    const std::string path = package.string();

    // A program that cannot be started here is simply not installed; the next
    // way is tried.
    if (run({"pkexec", command, option, path}).value_or(false))
        return {};

    Password password;
    bool have_password
        = ask_password({"zenity", "--password", "--title=Authentication Required", std::string("--text=") + kPrompt},
              password)
        || ask_password({"kdialog", "--password", kPrompt}, password);
    if (have_password) {
        auto done = run_sudo_with_password({"sudo", "-S", command, option, path}, password);
        if (!done)
            return tl::unexpected(done.error());
        if (*done)
            return {};
    }

    // The last resort asks on the terminal the program was started from, if
    // there is one.
    auto done = run({"sudo", command, option, path});
    if (!done)
        return tl::unexpected(done.error());
    if (!*done)
        return make_error(std::string(kInstallFailed));
    return {};
}

} // namespace vesko::platform
