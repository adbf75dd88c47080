/*
 * Tests download_release through a fixture. serve stores the response the loopback server will
 * return and signs the exact package bytes, so the update's signature matches what is served.
 * download points the update at that server, passes the matching public key in the settings, and
 * records each progress message parsed as JSON. The tests cover progress events with and without a
 * known length, signature checks on an empty body, status errors and header merging, plus the
 * standalone read_content_length parser.
 */
#include "support/ReleaseSigning.h"
#include "support/TestSupport.h"
#include "updater/Download.h"

#include <gtest/gtest.h>

namespace vesko::updater {
namespace {

using namespace vesko::test;
using nlohmann::json;

// A release served by a loopback server and signed by a key made for the
// test; the download's progress messages are collected as parsed JSON.
class Download : public ::testing::Test {
protected:
    static SigningKey& key()
    {
        // Created once and never deleted, so every test in the process signs with the same key.
        static SigningKey* made = new SigningKey;
        return *made;
    }

    void serve(std::string package, std::map<std::string, std::string> headers = {}, unsigned status = 200)
    {
        m_response = {status, "application/octet-stream", package, std::move(headers)};
        // serve must run before download. Reassigning m_update.signature afterwards, as the
        // empty-body test does, makes the signature disagree with the served bytes.
        m_update.signature = key().sign_bytes(package);
    }

    Result<core::Bytes> download(DownloadRequest request = {})
    {
        UpdaterSettings settings;
        settings.pubkey = key().public_key();
        // The URL is set on every call so each download goes to this fixture's server.
        m_update.download_url = m_server.url("/Vesko.AppImage");
        return download_release(m_update, request, settings,
            [this](std::string message) { m_messages.push_back(json::parse(message)); });
    }

    HttpResponse m_response;
    PendingUpdate m_update;
    std::vector<json> m_messages;
    // Declared last, so the server is constructed after the fields its handler reads and destroyed
    // before them, since members are destroyed in reverse order.
    LoopbackServer m_server {[this](const HttpRequest&) { return m_response; }};
};

// 70000 bytes sent chunked with no length: Started carries contentLength null. At least three
// messages means Started, one or more progress events, and Finished last.
TEST_F(Download, WithoutContentLengthStartedCarriesNull)
{
    const std::string package(70000, 'p');
    serve(package, {{"Transfer-Encoding", "chunked"}});
    auto bytes = download();
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), package);
    ASSERT_GE(m_messages.size(), 3u);
    EXPECT_EQ(m_messages.front().dump(), R"({"data":{"contentLength":null},"event":"Started"})");
    EXPECT_EQ(m_messages.back(), (json {{"event", "Finished"}}));
}

// A zero-byte body produces no Started or progress events, only Finished, yet its signature is
// still verified.
TEST_F(Download, AnEmptyBodyGivesOnlyFinishedAndIsVerifiedAsZeroBytes)
{
    serve("");
    auto bytes = download();
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_TRUE(bytes->empty());
    EXPECT_EQ(m_messages, (std::vector<json> {json {{"event", "Finished"}}}));

    // The same empty answer under another file's signature is refused.
    m_update.signature = key().sign_bytes("not empty");
    m_messages.clear();
    auto refused = download();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The signature verification failed");
}

// The error quotes the status together with its reason phrase, and no progress message is sent
// because the body is never read.
TEST_F(Download, AStatusOutsideSuccessFailsWithItsReasonPhrase)
{
    serve("gone", {}, 404);
    auto bytes = download();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "`Download request failed with status: 404 Not Found`");
    EXPECT_TRUE(m_messages.empty());
}

// The update's headers and the request's headers are both sent. When neither sets Accept it
// defaults to application/octet-stream, and an Accept from the update replaces that default.
TEST_F(Download, TheCallersHeadersJoinTheChecksAndAcceptDefaultsToOctetStream)
{
    serve("bytes");
    m_update.headers = {{"X-Channel", "beta"}};
    DownloadRequest request;
    request.headers = {{"X-Channel", "nightly"}, {"Authorization", "Bearer t"}};
    ASSERT_TRUE(download(request));
    ASSERT_EQ(m_server.requests().size(), 1u);
    const auto headers = m_server.requests()[0].headers;
    EXPECT_EQ(headers.at("Accept"), "application/octet-stream");
    EXPECT_EQ(headers.at("Authorization"), "Bearer t");
    // Appended alongside, not replaced: the server sees both values.
    EXPECT_EQ(headers.at("X-Channel"), "beta, nightly");

    m_update.headers = {{"Accept", "application/x-appimage"}};
    ASSERT_TRUE(download());
    EXPECT_EQ(m_server.requests()[1].headers.at("Accept"), "application/x-appimage");
}

// Only plain decimal digits count, and leading zeros are allowed. 18446744073709551615 (the uint64
// maximum) is accepted, while one more overflows and yields nullopt. Spaces, signs, hex, an empty
// value and a missing header also yield nullopt.
TEST(ContentLength, OnlyVisibleAsciiThatReadsAsAnUnsignedNumberCounts)
{
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint64_t>>> cases {
        {"1234", 1234}, {"0005", 5}, {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt}, {"12 34", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},
        {"", std::nullopt}, {"0x10", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(read_content_length(header), expected) << header.value_or("(none)");
}

} // namespace
} // namespace vesko::updater
