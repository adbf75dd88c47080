/*
 * Tests http_get, which takes a URL, a HeaderList, HttpOptions and two handlers: one receives the
 * final response head and returns whether to read the body, the other receives body chunks and can
 * fail the request. RawServer writes arbitrary bytes over TCP to exercise framing, LoopbackServer
 * covers redirects and proxies, and HttpsTest runs two Python TLS servers whose self-signed
 * certificates differ in the names they cover. The tests check the returned head, what the
 * handlers saw, the bytes the server received, and the exact error text.
 */
#include "updater/Http.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vesko::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

HttpOptions plain_options()
{
    HttpOptions options;
    options.user_agent = "vesko-updater/1.0.0";
    return options;
}
// Only the user agent is set; tests copy this and change one option at a time.
const HttpOptions kPlain = plain_options();

// What a request delivered to its handlers.
struct Seen {
    std::vector<HttpHead> heads;
    std::string body;
};

// Both handlers capture seen by reference, so seen must outlive the request. The head handler
// records every head it is given, so a count of one shows interim and redirect heads were not
// passed on.
HttpHandlers recording(Seen& seen, bool want_body = true)
{
    return {
        [&seen, want_body](const HttpHead& head) {
            seen.heads.push_back(head);
            return want_body;
        },
        [&seen](std::span<const std::uint8_t> chunk) -> Result<void> {
            seen.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return {};
        },
    };
}

// A TCP server on 127.0.0.1 that reads each request's head and then lets
// `serve` write whatever bytes a test needs, well-formed or not.
class RawServer {
public:
    // `serve` gets the connection and the request head it answers.
    explicit RawServer(std::function<void(int, const std::string&)> serve) : m_serve(std::move(serve))
    {
        // Bound to loopback with port 0 (from value-initialised address), so the kernel picks a
        // free port, which getsockname then reads back.
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 8) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(address.sin_port);
        // The thread starts only after the port is known, so url() is usable right after
        // construction.
        m_thread = std::thread([this] { run(); });
    }
    ~RawServer()
    {
        // shutdown makes the blocked accept fail, which ends run. The listener is closed only
        // after join, so its descriptor cannot be reused while the thread still uses it.
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns every request head received so far, concatenated across connections.
    std::string requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    static void send_all(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a client that has already hung up produce an error instead of
            // SIGPIPE, which would end the test process. On error the rest is silently dropped.
            const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(std::size_t(sent));
        }
    }
    // Waits until the client hangs up.
    static void drain(int fd)
    {
        char buffer[256];
        // Returns once read gives 0 (the client closed) or an error.
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
    }

private:
    void run()
    {
        for (;;) {
            // Fails once the destructor shuts the listener down, which ends the loop.
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string head;
            char c;
            // Reads one byte at a time so nothing after the blank line is consumed. It also stops
            // at end of input, in which case the head may be partial.
            while (!head.ends_with("\r\n\r\n") && read(fd, &c, 1) == 1)
                head.push_back(c);
            {
                std::lock_guard lock(m_mutex);
                m_requests += head;
            }
            // Connections are served one at a time on this thread, so a serve that blocks, like
            // drain, delays the next accept.
            m_serve(fd, head);
            // Closing here ends the response, which is what terminates a body delimited by
            // connection close.
            close(fd);
        }
    }

    std::function<void(int, const std::string&)> m_serve;
    int m_listener = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_requests;
};

RawServer answering(std::string response)
{
    // The response is sent whatever the request was, then the connection closes.
    return RawServer([response](int fd, const std::string&) { RawServer::send_all(fd, response); });
}

TEST(HttpGet, ReportsTheFinalHeadAndTheBodyAsServed)
{
    // Header lines of about 110 bytes each, repeated past 80 KiB before a valid end, so only the
    // size of the header block can cause the failure.
    std::string flood = "HTTP/1.1 200 OK\r\n";
    while (flood.size() < 80 * 1024)
        flood += "X-Filler: " + std::string(100, 'f') + "\r\n";
    flood += "Content-Length: 0\r\n\r\n";

    struct Case {
        const char* name;
        std::string response;
        long status;
        std::optional<std::string> content_length;
        std::string body;
        std::string error;  // empty: succeeds
    };
    // An error status such as 503 is still a successful request with its body delivered.
    // Content-Length is reported as written (0005), and chunked bodies are decoded with no length.
    // The interim 100 head, whose own Content-Length of 9 is ignored, is not given to the handler.
    // A body cut short reports 100 − 9 = 91 bytes missing.
    const Case cases[] = {
        {"no Content-Length, ended by close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole body", 200,
            std::nullopt, "whole body", ""},
        {"Content-Length as written", "HTTP/1.1 200 OK\r\nContent-Length: 0005\r\n\r\nhello", 200, "0005", "hello",
            ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", 200,
            std::nullopt, "body", ""},
        {"interim answer first", "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\nHTTP/1.1 200 OK\r\n"
            "Content-Length: 2\r\n\r\nok", 200, "2", "ok", ""},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", 204, std::nullopt, "", ""},
        {"error status with a body", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy", 503, "4",
            "busy", ""},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", 0, {}, "",
            "transfer closed with 91 bytes remaining to read"},
        {"endless header block", flood, 0, {}, "", "the response headers are too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server = answering(c.response);
        Seen seen;
        auto head = http_get(server.url(), {}, kPlain, recording(seen));
        if (!c.error.empty()) {
            ASSERT_FALSE(head);
            EXPECT_EQ(head.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(head) << head.error().message;
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->content_length, c.content_length);
        // Exactly one head reached the handler, even in the interim-answer case.
        ASSERT_EQ(seen.heads.size(), 1u);
        EXPECT_EQ(seen.heads[0].status, c.status);
        EXPECT_EQ(seen.heads[0].content_length, c.content_length);
        EXPECT_EQ(seen.body, c.body);
    }
}

TEST(HttpGet, SendsTheUserAgentAndEachGivenHeaderOnce)
{
    RawServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // X-Empty checks that an empty value is still sent; X-Twice checks that a repeated name is
    // sent once per entry, in order.
    const HeaderList headers {{"Accept", "application/octet-stream"}, {"X-Empty", ""}, {"X-Twice", "a"},
        {"X-Twice", "b"}};
    Seen seen;
    ASSERT_TRUE(http_get(server.url("/pkg"), headers, kPlain, recording(seen)));
    const std::string request = server.requests();
    EXPECT_TRUE(request.starts_with("GET /pkg HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: vesko-updater/1.0.0\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nX-Empty:"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nX-Twice: a\r\nX-Twice: b\r\n"), std::string::npos) << request;
    // The caller's Accept replaces the client's own instead of joining it.
    const auto accept = request.find("\r\nAccept:");
    // 36 characters: CRLF (2), "Accept: " (8), application/octet-stream (24) and CRLF (2).
    EXPECT_EQ(request.substr(accept, 36), "\r\nAccept: application/octet-stream\r\n");
    // Searching again past the first match finds no second Accept line.
    EXPECT_EQ(request.find("\r\nAccept:", accept + 1), std::string::npos) << request;
}

TEST(HttpGet, RefusesHeadersThatWouldBreakTheRequestBeforeSendingIt)
{
    RawServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Each case smuggles CR, LF, NUL or a colon into a name or value, or uses an empty name. The
    // messages are HeaderList's constants.
    const std::pair<HeaderList, std::string_view> cases[] = {
        {{{"X-A", "v\r\nX-Injected: 1"}}, kInvalidHeaderValue},
        {{{"X-A", std::string("v\0w", 3)}}, kInvalidHeaderValue},
        {{{"X-A\nX-B", "v"}}, kInvalidHeaderName},
        {{{"X-A: v\r\nX-B", "v"}}, kInvalidHeaderName},
        {{{"", "v"}}, kInvalidHeaderName},
    };
    for (const auto& [headers, message] : cases) {
        SCOPED_TRACE(headers[0].first + "=" + headers[0].second);
        Seen seen;
        auto head = http_get(server.url(), headers, kPlain, recording(seen));
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error().message, message);
    }
    // The server log is still empty after every case, so validation happened before any
    // connection.
    EXPECT_EQ(server.requests(), "");
}

TEST(HttpGet, FollowsRedirectsOnlyToWebAddressesAndNotForever)
{
    test::LoopbackServer server([](const test::HttpRequest& request) {
        // The default-constructed response is expected to arrive as a 200, as the /old case shows.
        test::HttpResponse response;
        if (request.path == "/new")
            response.body = "new";
        else if (request.path == "/old")
            response = {302, "text/plain", "", {{"Location", "/new"}}};
        else if (request.path == "/loop")
            response = {302, "text/plain", "", {{"Location", "/loop"}}};
        else if (request.path == "/to-file")
            response = {302, "text/plain", "", {{"Location", "file:///etc/hostname"}}};
        else
            response = {404, "text/plain", "nothing here", {}};
        return response;
    });
    struct Case {
        std::string url;
        long status;
        std::string body;
        std::string error;
    };
    // A relative Location is followed and a 404 is delivered as a normal answer. A redirect to
    // itself stops after 10 hops. A file: address is refused whether reached by redirect or
    // requested directly.
    const Case cases[] = {
        {server.url("/old"), 200, "new", ""},
        {server.url("/missing"), 404, "nothing here", ""},
        {server.url("/loop"), 0, "", "Maximum (10) redirects followed"},
        {server.url("/to-file"), 0, "", "Protocol \"file\" not supported or disabled in libcurl"},
        {"file:///etc/hostname", 0, "", "Protocol \"file\" not supported or disabled in libcurl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Seen seen;
        auto head = http_get(c.url, {}, kPlain, recording(seen));
        if (!c.error.empty()) {
            ASSERT_FALSE(head);
            EXPECT_EQ(head.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(head) << head.error().message;
        // Only the final head after redirects reaches the handler.
        ASSERT_EQ(seen.heads.size(), 1u);
        EXPECT_EQ(seen.heads[0].status, c.status);
        EXPECT_EQ(seen.body, c.body);
    }
}

TEST(HttpGet, HandlersDecideWhetherTheBodyIsRead)
{
    test::LoopbackServer server([](const test::HttpRequest&) {
        return test::HttpResponse {200, "application/octet-stream", std::string(300 * 1024, 'x'), {}};
    });

    // Not wanted: the request ends there, successfully, with no chunk.
    Seen unwanted;
    // With a false return from the head handler, the call still succeeds and reports the status
    // and the length of the 300 KiB body, but no chunk is delivered.
    auto head = http_get(server.url(), {}, kPlain, recording(unwanted, false));
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->content_length, std::to_string(300 * 1024));
    EXPECT_EQ(unwanted.body, "");

    // A handler's error ends the request with the handler's own words.
    std::size_t received = 0;
    // A null head handler is accepted, and the body is then read. The chunk handler fails once
    // more than 100 KiB has arrived.
    HttpHandlers refusing {nullptr, [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        received += chunk.size();
        if (received > 100 * 1024)
            return make_error("the package is larger than announced");
        return {};
    }};
    auto refused = http_get(server.url(), {}, kPlain, refusing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the package is larger than announced");
    // Fewer bytes than the full body were received, so the transfer stopped at the handler's
    // error.
    EXPECT_LT(received, 300u * 1024);
}

TEST(HttpGet, ProxyCarriesTheRequestDespiteNoProxyInTheEnvironment)
{
    test::LoopbackServer proxy([](const test::HttpRequest&) { return test::HttpResponse {200, "text/plain", "via proxy", {}}; });
    // Both spellings say * (bypass the proxy for every host), yet the explicit proxy option is
    // still used.
    test::ScopedEnv lower("no_proxy", "*");
    test::ScopedEnv upper("NO_PROXY", "*");
    HttpOptions options = kPlain;
    options.proxy = proxy.url();
    Seen seen;
    // The .invalid host is never resolved by the client; the proxy receives the request and
    // records the Host header and path.
    auto head = http_get("http://updates.invalid/manifest?v=1", {}, options, recording(seen));
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(seen.body, "via proxy");
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("Host"), "updates.invalid");
    EXPECT_EQ(requests[0].path, "/manifest?v=1");
}

TEST(HttpGet, TimeLimitEndsARequestThatIsNeverAnswered)
{
    // The server reads until the client hangs up and never answers.
    RawServer silent([](int fd, const std::string&) { RawServer::drain(fd); });
    HttpOptions options = kPlain;
    options.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    Seen seen;
    auto head = http_get(silent.url(), {}, options, recording(seen));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(head);
    EXPECT_TRUE(head.error().message.starts_with("Operation timed out after ")) << head.error().message;
    // The bounds are loose around the 300 ms limit to allow for scheduling delays.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_TRUE(seen.heads.empty());
}

TEST(HttpGet, WithoutATimeLimitASilentServerStillEndsTheRequest)
{
    RawServer silent([](int fd, const std::string&) { RawServer::drain(fd); });
    HttpOptions options = kPlain;
    // No total timeout is set, only a stall limit of 1 s, and the silent server still fails the
    // request well within 5 s.
    options.stall_limit = 1s;
    const auto start = std::chrono::steady_clock::now();
    Seen seen;
    auto head = http_get(silent.url(), {}, options, recording(seen));
    ASSERT_FALSE(head);
    EXPECT_TRUE(head.error().message.starts_with("Operation too slow.")) << head.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Two HTTPS servers with self-signed certificates: one names 127.0.0.1, the
// other only another host.
class HttpsTest : public testing::Test {
protected:
    // Runs once for the suite: creates a temporary directory, then a certificate and server for
    // each name set.
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "vesko-https-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place in the mutable buffer and returns the created path.
        s_dir = mkdtemp(pattern.data());
        s_right = start("right", "IP:127.0.0.1", s_right_port);
        s_wrong = start("wrong", "DNS:other.invalid", s_wrong_port);
    }
    static void TearDownTestSuite()
    {
        // The server processes are stopped before their key, certificate and port files are
        // removed.
        s_right.reset();
        s_wrong.reset();
        fs::remove_all(s_dir);
    }

    static std::unique_ptr<test::Process> start(const std::string& name, const std::string& names, unsigned& port)
    {
        const std::string key = (s_dir / (name + ".key")).string();
        const std::string cert = (s_dir / (name + ".crt")).string();
        // g_autofree frees the string GLib allocated when it goes out of scope.
        g_autofree char* openssl = g_find_program_in_path("openssl");
        if (!openssl)
            throw std::runtime_error("openssl is not installed");
        // Makes a self-signed P-256 certificate with an unencrypted key (-nodes), whose
        // subjectAltName holds exactly the names given.
        auto made = test::Process({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
            "/CN=vesko-test", "-addext", "subjectAltName=" + names}).wait(20s);
        if (made.exit_status != 0)
            throw std::runtime_error(made.stderr_text);
        const fs::path port_file = s_dir / (name + ".port");
        auto server = std::make_unique<test::Process>(std::vector<std::string> {"/usr/bin/python3",
            (test::source_dir() / "tests/unit/updater/tls_server.py").string(), cert, key, port_file.string()});
        // The Python server writes its port to this file once it is listening; its appearance is
        // the start signal.
        if (!test::spin_until([&] { return fs::exists(port_file); }, 10s))
            throw std::runtime_error("the HTTPS server did not start");
        std::ifstream(port_file) >> port;
        return server;
    }

    static std::string right(const std::string& path = "/")
    {
        return "https://127.0.0.1:" + std::to_string(s_right_port) + path;
    }
    static std::string wrong(const std::string& path = "/")
    {
        return "https://127.0.0.1:" + std::to_string(s_wrong_port) + path;
    }

    static inline fs::path s_dir;
    static inline std::unique_ptr<test::Process> s_right, s_wrong;
    static inline unsigned s_right_port = 0, s_wrong_port = 0;
};

TEST_F(HttpsTest, CertificateAndHostNameChecksAreSeparate)
{
    constexpr std::string_view kSelfSigned = "SSL certificate problem: self-signed certificate";
    constexpr std::string_view kOtherName = "SSL: no alternative certificate subject name matches target host name";
    struct Case {
        std::string url;
        bool accept_certs;
        bool accept_hostnames;
        std::string_view error;  // empty: the page arrives
    };
    // The two options act separately. The right server still fails with only host names accepted,
    // because its certificate is self-signed. The wrong server passes the chain check once
    // certificates are accepted, but fails on the name.
    const Case cases[] = {
        {right(), false, false, kSelfSigned},
        {right(), false, true, kSelfSigned},
        {right(), true, false, ""},
        {wrong(), true, false, kOtherName},
        {wrong(), true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + (c.accept_certs ? " certs accepted" : "") + (c.accept_hostnames ? " names accepted" : ""));
        HttpOptions options = kPlain;
        options.accept_invalid_certs = c.accept_certs;
        options.accept_invalid_hostnames = c.accept_hostnames;
        Seen seen;
        auto head = http_get(c.url, {}, options, recording(seen));
        if (c.error.empty()) {
            ASSERT_TRUE(head) << head.error().message;
            EXPECT_EQ(seen.body, "secure");
        } else {
            ASSERT_FALSE(head);
            EXPECT_TRUE(head.error().message.starts_with(c.error)) << head.error().message;
        }
    }
}

TEST_F(HttpsTest, RedirectCannotLeaveHttps)
{
    test::LoopbackServer plain([](const test::HttpRequest&) { return test::HttpResponse {200, "text/plain", "plain", {}}; });
    HttpOptions options = kPlain;
    options.accept_invalid_certs = true;
    Seen seen;
    // The /to? path asks the HTTPS server to redirect to the address after ?. A redirect to plain
    // http fails with a protocol error, and the plain server receives nothing.
    auto to_plain = http_get(right("/to?" + plain.url()), {}, options, recording(seen));
    ASSERT_FALSE(to_plain);
    EXPECT_EQ(to_plain.error().message, "Protocol \"http\" not supported or disabled in libcurl");
    EXPECT_TRUE(plain.requests().empty());

    // A redirect from HTTPS to HTTPS is followed.
    auto to_secure = http_get(right("/to?" + right()), {}, options, recording(seen));
    ASSERT_TRUE(to_secure) << to_secure.error().message;
    EXPECT_EQ(seen.body, "secure");
}

TEST_F(HttpsTest, ProxyTunnelsHttpsToo)
{
    // A CONNECT proxy that sends every tunnel to the HTTPS server, whatever
    // host was asked for.
    RawServer proxy([](int client, const std::string&) {
        // Each tunnel goes to the right server's port, whatever host the CONNECT line names.
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(s_right_port));
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(server);
            return;
        }
        // The established reply is sent before relaying, so the client starts TLS through the
        // tunnel.
        RawServer::send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        // Relays in both directions until either side closes, poll fails, or 5 seconds pass with
        // no data.
        for (bool open = true; open && poll(ends, 2, 5000) > 0;) {
            for (int i = 0; i < 2 && open; ++i) {
                if (!ends[i].revents)
                    continue;
                const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
                open = n > 0;
                if (open)
                    RawServer::send_all(ends[1 - i].fd, std::string_view(buffer, std::size_t(n)));
            }
        }
        close(server);
    });
    HttpOptions options = kPlain;
    options.proxy = proxy.url();
    options.accept_invalid_certs = true;
    options.accept_invalid_hostnames = true;
    Seen seen;
    auto head = http_get("https://release.invalid:" + std::to_string(s_right_port) + "/", {}, options,
        recording(seen));
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(seen.body, "secure");
    // The client asked the proxy for the unresolved host and port, showing that HTTPS goes through
    // CONNECT.
    EXPECT_TRUE(proxy.requests().starts_with("CONNECT release.invalid:" + std::to_string(s_right_port) + " "))
        << proxy.requests();
}

TEST(StatusText, StandardReasonPhrases)
{
    // Each result is the code followed by its reason phrase. Codes without a phrase, including 0
    // and 599, get <unknown status code>.
    const std::pair<long, std::string_view> cases[] = {
        {200, "200 OK"},
        {302, "302 Found"},
        {404, "404 Not Found"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {599, "599 <unknown status code>"},
        {0, "0 <unknown status code>"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(status_text(status), text);
}

} // namespace
} // namespace vesko::updater
