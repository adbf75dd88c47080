/*
 * Checks the string-only path helpers. normalize folds repeated slashes, '.' and '..' and keeps a
 * trailing slash, join normalizes the joined parts, and basename, dirname and extname give a fixed
 * error when the part does not exist.
 */
#include "bridge/commands/PathCommands.h"

#include <gtest/gtest.h>

namespace vesko::bridge::path {
namespace {

TEST(PathCommands, NormalizeAndJoin)
{
    // '..' above the root stays at the root, but a relative path keeps it, so ../a/../../b keeps
    // two.
    const std::pair<std::string, std::string> normalized[] = {
        {"", "."},
        {"/", "/"},
        {"a//b/./c/", "a/b/c/"},
        {"/a/b/../../..", "/"},
        {"../a/../../b", "../../b"},
        {"./", "./"},
        {"/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
    };
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(normalize(in), out) << in;
    EXPECT_EQ(join({"/foo", "bar", "baz/asdf", "quux", ".."}), "/foo/bar/baz/asdf");
    // Joining empty parts gives '.', as normalizing the empty path does.
    EXPECT_EQ(join({"", ""}), ".");
    EXPECT_TRUE(is_absolute("/x"));
    EXPECT_FALSE(is_absolute("x/"));
}

TEST(PathCommands, ComponentsAndTheirErrors)
{
    EXPECT_EQ(basename("/a/b/file.txt").value(), "file.txt");
    EXPECT_EQ(basename("/a/b/file.txt", ".txt").value(), "file");
    EXPECT_EQ(basename("/a/b/").value(), "b");
    EXPECT_EQ(basename("/").error().message, "Could not get path basename");
    EXPECT_EQ(dirname("/a/b/file.txt").value(), "/a/b");
    EXPECT_EQ(dirname("file.txt").value(), ".");
    EXPECT_EQ(dirname("/file").value(), "/");
    EXPECT_EQ(dirname("/").error().message, "Could not get path dirname");
    EXPECT_EQ(extname("/a/archive.tar.gz").value(), "gz");
    // A leading dot does not start an extension and a name without a dot has none; a found
    // extension comes back without its dot.
    EXPECT_EQ(extname("/a/.bashrc").error().message, "Could not get path extension");
    EXPECT_EQ(extname("/a/b").error().message, "Could not get path extension");
}

} // namespace
} // namespace vesko::bridge::path
