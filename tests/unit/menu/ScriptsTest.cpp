/*
 * Fixes the exact JavaScript texts in scripts: history back and forward, a console notice, a
 * cache-busting reload, and a synthetic keydown sent to both window and document. Indentation is
 * written out as counted spaces and each total size is asserted, so any whitespace change inside
 * the multi-line literals fails.
 */
#include "menu/Scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::menu {
namespace {

TEST(Scripts, TextsAreExact)
{
    EXPECT_EQ(scripts::kBack, "window.history.back()");
    EXPECT_EQ(scripts::kForward, "window.history.forward()");
    EXPECT_EQ(scripts::kDevtoolsNotice, "console.info('Developer tools are available in development builds.')");

    const std::string indent25(25, ' ');
    // 245 is the sum of the pieces compared below, so a size mismatch signals a whitespace change
    // even before the full text comparison.
    EXPECT_EQ(scripts::kHardReload.size(), 245u);
    EXPECT_EQ(scripts::kHardReload, "(() => {\n" + indent25 + "const url = new URL(window.location.href);\n" + indent25
            + "url.searchParams.set('_', Date.now().toString());\n" + indent25
            + "window.location.replace(url.toString());\n" + std::string(23, ' ') + "})()");

    EXPECT_EQ(scripts::kPalette.size(), 208u);
    EXPECT_EQ(scripts::kPalette,
        "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', metaKey: true, bubbles: true }));\n"
            + std::string(15, ' ')
            + "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', metaKey: true, bubbles: true }));");
}

} // namespace
} // namespace vesko::menu
