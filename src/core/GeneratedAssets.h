#pragma once

// Data that the build generates from dist/ and icons/ (see tools/vesko_embed.cpp).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesko::core::generated {

struct EmbeddedAsset {
    std::string path;                           // absolute, e.g. "/index.html"
    std::span<const unsigned char> compressed;  // Brotli
};

struct RgbaImage {
    std::span<const unsigned char> rgba;  // 4 bytes a pixel, rows top to bottom
    int width = 0;
    int height = 0;
};

const std::vector<EmbeddedAsset>& assets();
RgbaImage default_icon();

} // namespace vesko::core::generated
