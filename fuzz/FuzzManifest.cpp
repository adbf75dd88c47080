// An update endpoint's answer, read as the updater reads it: bounded and in
// order, then as a manifest, then searched for this build's package under
// every package kind and under a caller's target. A manifest that reads has
// a version that prints back and reads again to the same value, and a
// publication date that formats to a text that reads back to the same time.
#include "core/BoundedJson.h"
#include "updater/Manifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace vesko;
using namespace vesko::updater;

void search(const UpdateManifest& manifest, const std::optional<std::string>& target, core::PackageKind kind)
{
    const std::vector<std::string> keys = platform_keys(target, kind);
    auto entry = locate_release(manifest, keys, target.has_value());
    if (!entry && entry.error().message.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = core::parse_bounded_json<nlohmann::ordered_json>(text, "the update manifest", kManifestLimits);
    if (!value)
        return 0;
    auto manifest = read_manifest(*value);
    if (!manifest) {
        if (manifest.error().message.empty())
            std::abort();
        return 0;
    }
    auto again = parse_version(to_string(manifest->version));
    if (!again || *again != manifest->version)
        std::abort();
    if (manifest->pub_date)
        if (auto formatted = format_rfc3339(*manifest->pub_date)) {
            auto reread = parse_rfc3339(*formatted);
            if (!reread || *reread != *manifest->pub_date)
                std::abort();
        }
    for (auto kind : {core::PackageKind::None, core::PackageKind::AppImage, core::PackageKind::Deb, core::PackageKind::Rpm})
        search(*manifest, std::nullopt, kind);
    search(*manifest, std::string("linux-x86_64"), core::PackageKind::None);
    return 0;
}
