// Build-time generator of C++ sources that carry files inside the program.
//
//   vesko_embed text   <namespace> <symbol> <file> <out.cpp>
//   vesko_embed assets <dist-dir> <out.cpp>
//   vesko_embed icon   <png> <out.cpp>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes and throws if it cannot be opened, which main reports.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing surfaces a failed write as an exception instead of a silently short output file.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string byte_array(const std::string& name, const std::string& bytes)
{
    std::ostringstream out;
    // Standard C++ forbids zero-length arrays, so empty input still declares one element, which is
    // zero-initialised.
    out << "const unsigned char " << name << "[" << std::max<size_t>(bytes.size(), 1) << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
    out << "\n};\n";
    return out.str();
}

std::string brotli(const std::string& input)
{
    // The buffer starts at Brotli's worst-case size; size is in-out, and after compression it
    // holds the real length used to shrink the output.
    std::string output(BrotliEncoderMaxCompressedSize(input.size()), '\0');
    size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
            reinterpret_cast<const uint8_t*>(input.data()), &size, reinterpret_cast<uint8_t*>(output.data())))
        throw std::runtime_error("brotli compression failed");
    output.resize(size);
    return output;
}

void embed_text(const std::string& ns, const std::string& symbol, const fs::path& file, const fs::path& out)
{
    std::string data = read_file(file);
    std::ostringstream src;
    // The extern declaration gives the const string_view external linkage, which a namespace-scope
    // const would otherwise lack; the data array itself stays in an anonymous namespace.
    src << "#include <string_view>\nnamespace " << ns << " {\nnamespace {\n"
        << byte_array("kData", data) << "}\n"
        << "extern const std::string_view " << symbol << ";\n"
        << "const std::string_view " << symbol << "{reinterpret_cast<const char*>(kData), " << data.size() << "};\n"
        << "}\n";
    write_file(out, src.str());
}

void embed_assets(const fs::path& dir, const fs::path& out)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Sorting keeps kFile indices and the generated text the same across runs, whatever order the
    // directory yields.
    std::sort(files.begin(), files.end());

    std::ostringstream src;
    src << "#include \"core/GeneratedAssets.h\"\nnamespace vesko::core::generated {\nnamespace {\n";
    for (size_t i = 0; i < files.size(); ++i)
        src << byte_array("kFile" + std::to_string(i), brotli(read_file(files[i])));
    src << "}\nconst std::vector<EmbeddedAsset>& assets()\n{\n    static const std::vector<EmbeddedAsset> table {\n";
    for (size_t i = 0; i < files.size(); ++i) {
        // The table key is the path relative to the dist directory with forward slashes and a
        // leading slash, e.g. dist/js/app.js gives "/js/app.js".
        std::string path = "/" + fs::relative(files[i], dir).generic_string();
        src << "        {\"" << path << "\", {kFile" << i << ", sizeof(kFile" << i << ")}},\n";
    }
    src << "    };\n    return table;\n}\n}\n";
    write_file(out, src.str());
}

void embed_icon(const fs::path& png, const fs::path& out)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (!pixbuf)
        throw std::runtime_error(std::string("cannot decode icon: ") + error->message);
    // Both branches yield a reference of their own, so the two unrefs below balance either way; an
    // added alpha channel is fully opaque.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    int width = gdk_pixbuf_get_width(rgba);
    int height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    std::string bytes;
    for (int y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char*>(pixels + y * stride), static_cast<size_t>(width) * 4);
    g_object_unref(rgba);
    g_object_unref(pixbuf);

    std::ostringstream src;
    src << "#include \"core/GeneratedAssets.h\"\nnamespace vesko::core::generated {\nnamespace {\n"
        << byte_array("kIcon", bytes) << "}\n"
        << "RgbaImage default_icon()\n{\n    return {{kIcon, sizeof(kIcon)}, " << width << ", " << height << "};\n}\n}\n";
    write_file(out, src.str());
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // Paths convert to fs::path implicitly. Exit status is 2 for bad usage, 1 for any thrown
        // error and 0 on success.
        if (args.size() == 5 && args[0] == "text")
            embed_text(args[1], args[2], args[3], args[4]);
        else if (args.size() == 3 && args[0] == "assets")
            embed_assets(args[1], args[2]);
        else if (args.size() == 3 && args[0] == "icon")
            embed_icon(args[1], args[2]);
        else {
            std::cerr << "usage: vesko_embed text|assets|icon ...\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "vesko_embed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
