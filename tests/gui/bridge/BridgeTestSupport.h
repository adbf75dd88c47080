#pragma once

// One application for the bridge's GUI tests: the real bridge installed on a
// core application, with a handful of program commands (bare names, which
// the access table does not judge) that report what reached them. Windows
// are made on demand and pages loaded with the origin a test needs.

#include "bridge/Bridge.h"
#include "core/Application.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

namespace vesko::bridge::testing {

using nlohmann::json;
using namespace vesko::test;

// The origins pages are loaded at.
inline const std::string kLocalPage = "shell://localhost/";
std::string service_page();  // the service origin + "/dashboard"

// A page body that records its console warnings in window.__warnings.
std::string page_html(bool block_scheme, const std::string& body = {});

// Program commands of the test application:
//   echo        {kind: "json"|"bytes", value, header: X-Test, frame, origin, window}
//   big         {size, binary}: a JSON string or bytes of that size
//   stream      {channel, messages: [{json: n} | {bytes: n}]}: sends them from a worker, then answers
//   runs        how often `counted` ran;  counted: answers null
//   keep        adds a TestResource to the caller's table, answers its id
//   throws      throws;  forget  drops its reply unanswered
core::Application& app();
extern std::atomic<int> g_counted_runs;
std::set<std::uint32_t> released_resources();

core::Window& window(const std::string& label);
// Loads `html` as a page at `base` and waits until the view shows it: a load
// that ends first (the window's initial about:blank) does not count.
bool load_page(WebKitWebView* view, const std::string& html, const std::string& base);
void load(const std::string& label, const std::string& html, const std::string& base);
// Runs `body` as an async function in the window's page.
json js(const std::string& label, const std::string& body);
// invoke(cmd, args, options) in the page: {"ok": result} or {"error": reason};
// an ArrayBuffer becomes {"bytes": [...]}. `args` and `options` are JS source.
json call(const std::string& label, const std::string& cmd, const std::string& args = "{}",
    const std::string& options = "undefined");

// What the process writes to stderr while the object lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text() const;

private:
    int m_saved = -1;
    int m_file = -1;
};

} // namespace vesko::bridge::testing
