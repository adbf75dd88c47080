#pragma once

// Release signatures made the way the maker makes them: a key pair generated
// by Debian's `minisign` for the test, and files signed with it. The texts
// are handed over Base64-encoded, as the updater's settings and manifests
// hold them.

#include <filesystem>
#include <string>
#include <string_view>

namespace vesko::test {

class SigningKey {
public:
    SigningKey();  // throws std::runtime_error when minisign fails
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The Base64 of the public-key file.
    std::string public_key() const;
    enum class Mode { Prehashed, Legacy };
    // The Base64 of the signature file of `file`.
    std::string sign(const std::filesystem::path& file, Mode mode = Mode::Prehashed,
        const std::string& trusted_comment = "timestamp:1760000000\tfile:release") const;
    // The same for bytes, written to a scratch file first.
    std::string sign_bytes(const std::string& bytes, Mode mode = Mode::Prehashed) const;

private:
    std::filesystem::path m_dir;
};

std::string base64(std::string_view bytes);

} // namespace vesko::test
