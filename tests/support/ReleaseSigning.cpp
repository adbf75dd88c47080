/*
 * Drives the minisign tool to make a throwaway, password-less key pair in its own temporary
 * directory and to sign files with that key, handing back the key and signature files as Base64
 * text. run_minisign finds the tool on PATH and throws when it is missing or exits with failure,
 * so a SigningKey either holds a key or was never built. Every output goes into the one directory
 * that the destructor removes, so each signing overwrites the previous signature file.
 */
#include "support/ReleaseSigning.h"

#include "support/TestSupport.h"

#include <glib.h>

#include <fstream>
#include <stdexcept>

namespace vesko::test {

namespace {

void run_minisign(std::vector<std::string> argv)
{
    g_autofree char* program = g_find_program_in_path("minisign");
    if (!program)
        throw std::runtime_error("minisign is not installed");
    argv.insert(argv.begin(), program);
    // The tool gets up to 60 seconds; a run that is killed on timeout counts as a failure, because
    // it did not exit.
    ProcessResult result = Process(argv).wait(60s);
    if (!result.exited || result.exit_status != 0)
        throw std::runtime_error("minisign failed: " + result.stderr_text + result.stdout_text);
}

} // namespace

std::string base64(std::string_view bytes)
{
    g_autofree gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    return text;
}

SigningKey::SigningKey()
{
    g_autofree gchar* dir = g_dir_make_tmp("vesko-key-XXXXXX", nullptr);
    if (!dir)
        throw std::runtime_error("no temporary directory for the signing key");
    m_dir = dir;
    // -W leaves the secret key without a password, so later signing needs no prompt.
    run_minisign({"-G", "-W", "-p", (m_dir / "key.pub").string(), "-s", (m_dir / "key.sec").string()});
}

SigningKey::~SigningKey()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string SigningKey::public_key() const
{
    return base64(read_file(m_dir / "key.pub"));
}

std::string SigningKey::sign(const std::filesystem::path& file, Mode mode, const std::string& trusted_comment) const
{
    const std::filesystem::path signature = m_dir / "release.minisig";
    std::vector<std::string> argv {"-S", "-s", (m_dir / "key.sec").string(), "-m", file.string(), "-x",
        signature.string(), "-t", trusted_comment};
    // -l asks minisign for its legacy, non-prehashed signature format instead of the default
    // prehashed one.
    if (mode == Mode::Legacy)
        argv.push_back("-l");
    run_minisign(argv);
    return base64(read_file(signature));
}

std::string SigningKey::sign_bytes(const std::string& bytes, Mode mode) const
{
    const std::filesystem::path file = m_dir / "release.bin";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return sign(file, mode);
}

} // namespace vesko::test
