// What checking and fetching a large release costs. A 256 MiB package is
// signed by minisign itself with a key made for the run; then, in alternating
// runs, the updater's verification of the package held in memory is timed
// against `minisign -V` on the same file (medians). Last, a fresh process
// runs the updater's download of the package from a loopback server (the
// whole package in one buffer, then verified, as a page's download is) and
// reports its peak resident memory beyond what it used before, relative to
// the package.
//
//   ./bench/bench_update_verify [runs] [MiB]

#include "support/ReleaseSigning.h"
#include "support/TestSupport.h"
#include "updater/Download.h"
#include "updater/Minisign.h"

#include <glib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vesko;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Looks up the program on PATH and keeps the bare name if it is not found. Any run that does not
// exit with status 0 within 600 s ends the whole benchmark with status 1, after printing the
// child's stderr.
void run_or_die(std::vector<std::string> argv)
{
    g_autofree char* path = g_find_program_in_path(argv[0].c_str());
    if (path)
        argv[0] = path;
    auto result = test::Process(argv).wait(600s);
    if (!result.exited || result.exit_status != 0) {
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), result.stderr_text.c_str());
        std::exit(1);
    }
}

// Takes the vector by value so sorting leaves the caller's samples in run order. An even count
// averages the middle two: {4, 1, 3, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Finds the first line of this process's status that starts with the field name and parses the
// number after it, with std::stol skipping the padding and stopping at the unit. For example,
// "VmHWM:   123456 kB" gives 123456. Returns -1 when no line matches.
long status_kib(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field))
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Serves one file to every connection, straight from the page cache, so the
// server side costs the measured process nothing.
class FileServer {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free loopback port, which
    // getsockname then reads back. The thread starts last, once m_port is set.
    explicit FileServer(const fs::path& file) : m_file(file)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 4) != 0)
            std::exit(1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // Shutting the listener down makes the blocked accept fail, which ends run's loop so join can
    // return. The descriptor is closed only after join, so the thread never sees it closed.
    ~FileServer()
    {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/package"; }

private:
    // For each connection, reads the request head a byte at a time up to the blank line or end of
    // input and ignores its content. It then reopens the file, sends a fixed header with the
    // file's size, and sends the body until all bytes are sent or sendfile stops. The loop's
    // increment closes the connection.
    void run()
    {
        for (int fd; (fd = accept(m_listener, nullptr, nullptr)) >= 0; close(fd)) {
            std::string head;
            char c;
            while (!head.ends_with("\r\n\r\n") && read(fd, &c, 1) == 1)
                head.push_back(c);
            const int file = open(m_file.c_str(), O_RDONLY);
            struct stat info {};
            fstat(file, &info);
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(info.st_size)
                + "\r\nConnection: close\r\n\r\n";
            if (write(fd, answer.data(), answer.size()) < 0) {
                close(file);
                continue;
            }
            off_t offset = 0;
            while (offset < info.st_size && sendfile(fd, file, &offset, std::size_t(info.st_size - offset)) > 0) {
            }
            close(file);
        }
    }

    fs::path m_file;
    int m_listener = -1;
    unsigned m_port = 0;
    std::thread m_thread;
};

// The child: the updater's own download (progress messages included, sent
// nowhere), then its verification; reports the peak.
int download_once(const std::string& url, const std::string& pubkey_file, const std::string& signature_file)
{
    updater::PendingUpdate update;
    update.download_url = url;
    update.signature = test::read_file(signature_file);
    updater::UpdaterSettings settings;
    settings.pubkey = test::read_file(pubkey_file);
    std::size_t messages = 0;
    // Resident memory just before the download is the baseline. VmHWM read afterwards is this
    // process's peak, so the parent's peak minus baseline is what the download and verification
    // added.
    const long before = status_kib("VmRSS:");
    auto bytes = updater::download_release(update, {}, settings, [&](std::string) { ++messages; });
    if (!bytes) {
        std::fprintf(stderr, "download: %s\n", bytes.error().message.c_str());
        return 1;
    }
    // These four numbers on one line are exactly what main's sscanf expects back.
    std::printf("%ld %ld %zu %zu\n", before, status_kib("VmHWM:"), bytes->size(), messages);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This is the mode main uses when it re-runs this executable as the download child.
    if (argc == 5 && std::string(argv[1]) == "--download")
        return download_once(argv[2], argv[3], argv[4]);

    // Both arguments are held to at least 1, so text that atoi reads as 0 becomes 1. The default
    // 256 MiB gives size = 256 << 20 = 268435456 bytes.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t mib = argc > 2 ? std::size_t(std::max(1, std::atoi(argv[2]))) : 256;
    const std::size_t size = mib << 20;

    std::string pattern = (fs::temp_directory_path() / "vesko-bench-verify-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string's own buffer, which is why a writable copy is
    // passed.
    const fs::path dir = mkdtemp(pattern.data());
    const fs::path package = dir / "package.AppImage";
    const fs::path pub = dir / "key.pub", sec = dir / "key.sec", sig = dir / "package.AppImage.minisig";

    std::vector<std::uint8_t> data(size);
    // A xorshift with shifts 13, 7 and 17 from a fixed seed fills the package 8 bytes at a time,
    // so every run writes the same bytes. The min() would shorten a final partial word.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        std::memcpy(data.data() + i, &state, std::min<std::size_t>(8, size - i));
    }
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(size));
    run_or_die({"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()});
    run_or_die({"minisign", "-S", "-s", sec.string(), "-m", package.string(), "-x", sig.string()});
    // The updater takes the key and the signature as base64 of the whole file text. The same texts
    // are written to files for the child.
    const std::string pubkey = test::base64(test::read_file(pub));
    const std::string signature = test::base64(test::read_file(sig));
    std::ofstream(dir / "pub.b64") << pubkey;
    std::ofstream(dir / "sig.b64") << signature;

    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        auto verified = updater::verify_release(data, pubkey, signature);
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!verified) {
            std::fprintf(stderr, "verify_release: %s\n", verified.error().message.c_str());
            return 1;
        }
        start = Clock::now();
        // This time includes starting the minisign process, not only its verification.
        run_or_die({"minisign", "-V", "-q", "-p", pub.string(), "-m", package.string(), "-x", sig.string()});
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Frees the parent's copy of the package before the download child starts.
    data = {};

    const double ours_ms = median(ours), theirs_ms = median(theirs);
    // Throughput is in decimal megabytes. For example, 256 MiB is about 268.4 MB, and at 500 ms
    // that prints 268.4 / 500 * 1e3 ≈ 537 MB/s.
    const double megabytes = double(size) / 1e6;
    std::printf("Verification of a %zu MiB prehashed package, median of %d alternating runs\n", mib, runs);
    std::printf("  %-34s %10s %10s\n", "", "ms", "MB/s");
    std::printf("  %-34s %10.1f %10.0f\n", "verify_release (bytes in memory)", ours_ms, megabytes / ours_ms * 1e3);
    std::printf("  %-34s %10.1f %10.0f\n", "minisign -V (file, page cache)", theirs_ms, megabytes / theirs_ms * 1e3);
    std::printf("  ratio verify_release / minisign: %.2f\n\n", ours_ms / theirs_ms);

    FileServer server(package);
    std::printf("download_release (download into one buffer, then verify): peak resident memory\n");
    // The child is this same executable, found through /proc/self/exe, run with --download and the
    // two base64 files.
    auto child = test::Process({fs::read_symlink("/proc/self/exe").string(), "--download", server.url(),
        (dir / "pub.b64").string(), (dir / "sig.b64").string()}).wait(600s);
    long before = 0, peak = 0;
    std::size_t received = 0, messages = 0;
    // A child that fails, prints anything other than four numbers, or receives a byte count
    // different from the package counts as a failed run.
    if (!child.exited || child.exit_status != 0
        || std::sscanf(child.stdout_text.c_str(), "%ld %ld %zu %zu", &before, &peak, &received, &messages) != 4
        || received != size) {
        std::fprintf(stderr, "download run failed: %s\n", child.stderr_text.c_str());
        return 1;
    }
    // The difference is in KiB. For example, before 10240 and peak 536576 give 526336 / 1024 = 514
    // MiB, which is 2.01 x a 256 MiB package.
    const double peak_mib = double(peak - before) / 1024;
    std::printf("  peak beyond the start %.1f MiB = %.2f x the package, %zu progress messages\n", peak_mib,
        peak_mib / double(mib), messages);
    // The temporary directory is removed only on this successful path.
    fs::remove_all(dir);
    return 0;
}
