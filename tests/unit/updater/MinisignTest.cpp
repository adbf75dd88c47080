/*
 * Tests the minisign verifier against real keys and signatures made by running the minisign
 * program. A fixture built once per test binary generates two key pairs in a temporary directory
 * and signs a 5000-byte package and an empty file in default and legacy (-l) mode. The tests then
 * break these files line by line or byte by byte through helpers that split, re-join, decode and
 * re-encode them. verify_release takes the data and the Base64 text of the key and signature
 * files, and each case checks its exact error message, or an empty one for acceptance. Base64
 * decoding is tested on its own against the decoder's messages.
 */
#include "updater/Minisign.h"

#include "support/ReleaseSigning.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vesko::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Throws on bad input, since helpers only decode lines minisign wrote and a failure means the
// fixture itself is broken.
std::string decode(std::string_view text)
{
    auto bytes = decode_base64(text);
    if (!bytes)
        throw std::runtime_error(bytes.error().message);
    return *bytes;
}

// Writes raw bytes with an explicit size, so zero and high bytes in the package reach the file
// unchanged.
void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Throws if the program is not on PATH, or unless it exits with status 0 within the 20-second
// wait; the message names minisign, the only program run here.
void run(std::vector<std::string> argv)
{
    // g_autofree frees the found path on scope exit; argv[0] is replaced so the process starts
    // from the resolved file.
    g_autofree char* path = g_find_program_in_path(argv[0].c_str());
    if (!path)
        throw std::runtime_error(argv[0] + " is not installed");
    argv[0] = path;
    test::Process process(std::move(argv));
    auto result = process.wait(20s);
    if (!result.exited || result.exit_status != 0)
        throw std::runtime_error("minisign failed: " + result.stderr_text);
}

// Splits on "\n" and drops it: a "\r" stays at a line end, and a final newline adds no empty
// trailing line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The separator follows every line, the last included, so join(lines_of(f)) gives back a file
// ending in "\n", and "\r\n" gives CRLF line ends throughout.
std::string join(const std::vector<std::string>& lines, std::string_view separator = "\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + std::string(separator);
    return text;
}

// Line `index` of a minisign file replaced by `replacement`.
std::string with_line(const std::string& file, std::size_t index, const std::string& replacement)
{
    // at() throws when the file has fewer lines than index asks for.
    auto lines = lines_of(file);
    lines.at(index) = replacement;
    return join(lines);
}

// The record of line `index` (a Base64 line) changed by `edit` and re-encoded.
template <class Edit>
std::string with_record(const std::string& file, std::size_t index, Edit edit)
{
    // Re-encoding keeps the line valid Base64, so only the record's content is wrong, not its
    // encoding.
    std::string record = decode(lines_of(file).at(index));
    edit(record);
    return with_line(file, index, test::base64(record));
}

// Key pairs and signatures made by minisign itself, once for the suite.
struct Signed {
    fs::path dir;
    std::string package;
    std::string pubkey;        // the .pub file
    std::string other_pubkey;  // another key pair's .pub file
    std::string prehashed;     // default mode ("ED")
    std::string legacy;        // -l ("Ed")
    std::string other_key;     // the package signed with the other key
    std::string empty_prehashed;
    std::string empty_legacy;

    // mkdtemp fills in the XXXXXX inside the writable pattern buffer and returns it, which becomes
    // dir.
    Signed()
    {
        std::string pattern = (fs::temp_directory_path() / "vesko-minisign-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // Deterministic bytes, so each run signs the same data; they include zero and values above
        // 127.
        for (int i = 0; i < 5000; ++i)
            package.push_back(char(i * 7 + i / 256));
        write_file(dir / "package", package);
        write_file(dir / "empty", "");
        // -G generates a key pair and -W leaves the secret key without a password, so signing
        // needs no prompt.
        run({"minisign", "-G", "-W", "-p", (dir / "pub").string(), "-s", (dir / "sec").string()});
        run({"minisign", "-G", "-W", "-p", (dir / "other.pub").string(), "-s", (dir / "other.sec").string()});
        // Signs file with key into out via -S, -m and -x, adding -l for legacy mode, and returns
        // the signature file's text.
        auto sign = [&](const char* file, const char* key, const char* out, bool legacy_mode) {
            std::vector<std::string> argv {"minisign", "-S", "-s", (dir / key).string(), "-m", (dir / file).string(),
                "-x", (dir / out).string()};
            if (legacy_mode)
                argv.push_back("-l");
            run(argv);
            return test::read_file(dir / out);
        };
        pubkey = test::read_file(dir / "pub");
        other_pubkey = test::read_file(dir / "other.pub");
        prehashed = sign("package", "sec", "prehashed.sig", false);
        legacy = sign("package", "sec", "legacy.sig", true);
        other_key = sign("package", "other.sec", "other.sig", false);
        empty_prehashed = sign("empty", "sec", "empty.sig", false);
        empty_legacy = sign("empty", "sec", "empty-legacy.sig", true);
    }
    // The fixture is a function-local static, so the directory is removed at program exit.
    ~Signed() { fs::remove_all(dir); }
};

const Signed& fixture()
{
    // Built on first use and shared, so minisign runs only when a test needs its output.
    static const Signed instance;
    return instance;
}

// Expected message when Base64 decodes to text that is not valid UTF-8, whether in a key or a
// signature.
std::string not_utf8(std::string_view text)
{
    return "The signature " + std::string(text)
        + " could not be decoded, please check if it is a valid base64 string. The signature must be the "
          "contents of the `.sig` file made by the packaging tool, as a string.";
}

// Standard alphabet only with strict padding: URL-safe characters, whitespace, padding in the
// middle and nonzero unused bits in the last symbol are all rejected; offsets count input
// characters from zero and symbols are byte values.
TEST(Base64, StrictStandardAlphabetWithTheDecodersMessage)
{
    struct Case {
        const char* text;
        std::string expected;  // the bytes, or the message
        bool ok;
    };
    const Case cases[] = {
        {"", "", true},
        {"QUJD", "ABC", true},
        {"QUI=", "AB", true},
        {"QQ==", "A", true},
        {"+/8=", "\xfb\xff", true},
        {"QUJD!", "Invalid symbol 33, offset 4.", false},
        {"QUJD\n", "Invalid symbol 10, offset 4.", false},
        {"QUJ\xc4", "Invalid symbol 196, offset 3.", false},  // libsodium alone took it for "/"
        {"-_8=", "Invalid symbol 45, offset 0.", false},
        {"QQ==QQ==", "Invalid symbol 81, offset 4.", false},
        {"QR==", "Invalid last symbol 82, offset 1.", false},
        {"QUI", "Invalid padding", false},
        {"QQ=", "Invalid padding", false},
        {"QQ===", "Invalid padding", false},
        {"QUJDR", "Invalid input length", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = decode_base64(c.text);
        // Checks the outcome first so the next line reads only the value or error that exists.
        ASSERT_EQ(decoded.has_value(), c.ok) << (decoded ? *decoded : decoded.error().message);
        EXPECT_EQ(c.ok ? *decoded : decoded.error().message, c.expected);
    }
}

TEST(VerifyRelease, RealSignaturesAndEveryWayToBreakThem)
{
    const Signed& s = fixture();
    std::string flipped = s.package;
    // One bit flipped in the middle of the package.
    flipped[2500] = char(flipped[2500] ^ 0x01);
    // Every line ends in "\r\n", since lines_of drops the "\n" and join adds the new separator.
    std::string crlf = join(lines_of(s.prehashed), "\r\n");
    std::string no_final_newline = s.legacy.substr(0, s.legacy.size() - 1);
    // The other key's public key under this key's id.
    std::string borrowed_id_key = with_record(s.other_pubkey, 1,
        [&](std::string& record) { record.replace(2, 8, decode(lines_of(s.pubkey)[1]).substr(2, 8)); });
    // Valid Base64 whose decoded text holds bytes that are not valid UTF-8.
    const std::string garbage_utf8 = test::base64("untrusted comment: \xff\xfe\n");
    const std::string not_base64 = "not base64";
    auto lines = lines_of(s.prehashed);
    // Only the first three lines, so the global signature line is missing.
    const std::string three_lines = join({lines.begin(), lines.begin() + 3});

    struct Case {
        const char* name;
        std::string data;
        std::string pubkey;     // file text, encoded below unless raw
        std::string signature;  // file text, encoded below unless raw
        std::string expected;   // empty: accepted
        bool raw = false;       // pubkey and signature are given as Base64 already
    };
    // "key id checked before the bytes" gets kWrongKey despite altered data, so the id comparison
    // comes first; in the key and signature records bytes 0 and 1 are the algorithm and bytes 2 to
    // 9 the key id.
    const Case cases[] = {
        {"prehashed mode", s.package, s.pubkey, s.prehashed, ""},
        {"legacy mode", s.package, s.pubkey, s.legacy, ""},
        {"empty data, prehashed", "", s.pubkey, s.empty_prehashed, ""},
        {"empty data, legacy", "", s.pubkey, s.empty_legacy, ""},
        {"CRLF line ends", s.package, s.pubkey, crlf, ""},
        {"no final newline", s.package, s.pubkey, no_final_newline, ""},
        {"another key's signature", s.package, s.pubkey, s.other_key, std::string(kWrongKey)},
        {"key id checked before the bytes", flipped, s.pubkey, s.other_key, std::string(kWrongKey)},
        {"key id alone is not trusted", s.package, borrowed_id_key, s.prehashed, std::string(kVerificationFailed)},
        {"flipped byte, prehashed", flipped, s.pubkey, s.prehashed, std::string(kVerificationFailed)},
        {"flipped byte, legacy", flipped, s.pubkey, s.legacy, std::string(kVerificationFailed)},
        {"empty data against a real package's signature", "", s.pubkey, s.prehashed,
            std::string(kVerificationFailed)},
        {"edited trusted comment", s.package, s.pubkey,
            with_line(s.prehashed, 2, lines_of(s.prehashed)[2] + "\tadmin:yes"), std::string(kVerificationFailed)},
        {"global signature of another signature", s.package, s.pubkey,
            with_line(s.prehashed, 3, lines_of(s.legacy)[3]), std::string(kVerificationFailed)},
        {"prehashed signature relabelled as legacy", s.package, s.pubkey,
            with_record(s.prehashed, 1, [](std::string& r) { r[1] = 'd'; }), std::string(kVerificationFailed)},
        {"unknown signature algorithm", s.package, s.pubkey,
            with_record(s.prehashed, 1, [](std::string& r) { r[0] = 'X'; }), std::string(kUnsupportedAlgorithm)},
        {"signature record one byte short", s.package, s.pubkey,
            with_record(s.prehashed, 1, [](std::string& r) { r.pop_back(); }), std::string(kInvalidEncoding)},
        {"signature record not Base64", s.package, s.pubkey, with_line(s.prehashed, 1, "RUQ!"),
            std::string(kInvalidEncoding)},
        {"trusted comment without its prefix", s.package, s.pubkey,
            with_line(s.prehashed, 2, "trusted comment:x"), std::string(kInvalidEncoding)},
        {"global signature one byte long", s.package, s.pubkey,
            with_record(s.prehashed, 3, [](std::string& r) { r.push_back('x'); }), std::string(kInvalidEncoding)},
        {"global signature line missing", s.package, s.pubkey, three_lines, std::string(kInvalidEncoding)},
        {"signature not Base64", s.package, test::base64(s.pubkey), not_base64, "Invalid symbol 32, offset 3.", true},
        {"signature not UTF-8", s.package, test::base64(s.pubkey), garbage_utf8, not_utf8(garbage_utf8), true},
        {"signature past the size bound", s.package, test::base64(s.pubkey), std::string(70000, 'A'),
            std::string(kInvalidEncoding), true},
        {"key not UTF-8", s.package, garbage_utf8, test::base64(s.prehashed), not_utf8(garbage_utf8), true},
        {"key not Base64", s.package, not_base64, test::base64(s.prehashed), "Invalid symbol 32, offset 3.", true},
        {"key without its second line", s.package, lines_of(s.pubkey)[0], s.prehashed,
            std::string(kInvalidEncoding)},
        {"key record one byte long", s.package,
            with_record(s.pubkey, 1, [](std::string& r) { r.push_back('x'); }), s.prehashed,
            std::string(kInvalidEncoding)},
        {"unknown key algorithm", s.package, with_record(s.pubkey, 1, [](std::string& r) { r[1] = 'x'; }),
            s.prehashed, std::string(kUnsupportedAlgorithm)},
    };
    // Non-raw cases Base64-encode the whole file text, the form verify_release takes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pubkey = c.raw ? c.pubkey : test::base64(c.pubkey);
        const std::string signature = c.raw ? c.signature : test::base64(c.signature);
        // The span views the string's bytes as uint8_t in place.
        auto verified = verify_release(
            std::span(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()), pubkey, signature);
        EXPECT_EQ(verified ? std::string() : verified.error().message, c.expected);
    }
}

// Parses the Base64 file text minisign wrote and checks the algorithm bytes, the shared key id and
// the trusted comment.
TEST(ReadSignature, KeepsTheFieldsMinisignWrote)
{
    const Signed& s = fixture();
    auto key = read_public_key(test::base64(s.pubkey));
    auto prehashed = read_signature(test::base64(s.prehashed));
    auto legacy = read_signature(test::base64(s.legacy));
    ASSERT_TRUE(key && prehashed && legacy);
    EXPECT_EQ(std::string(prehashed->algorithm.begin(), prehashed->algorithm.end()), "ED");
    EXPECT_EQ(std::string(legacy->algorithm.begin(), legacy->algorithm.end()), "Ed");
    EXPECT_EQ(prehashed->key_id, key->key_id);
    // The comment is the text after the prefix, without the line end.
    EXPECT_EQ("trusted comment: " + prehashed->trusted_comment, lines_of(s.prehashed)[2]);
}

} // namespace
} // namespace vesko::updater
