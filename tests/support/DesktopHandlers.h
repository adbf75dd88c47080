#pragma once

// The desktop's default URL handlers, as a test sets them up inside its
// TempHome: a mimeapps.list in XDG_CONFIG_HOME naming desktop entries in
// XDG_DATA_HOME/applications. GIO's system opener (and xdg-open, through
// BROWSER) then starts those entries, so what the shell hands to the desktop
// can be watched without touching the shell's code.
//
// GLib reads the XDG directories once per process: in-process tests set this
// up in the TempHome that was in place when GLib first looked.

#include "support/TestSupport.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vesko::test {

class DesktopHandlers {
public:
    explicit DesktopHandlers(std::filesystem::path home)
        : m_config(home / "config"), m_applications(home / "data" / "applications"), m_log(home / "opened.log")
    {
        std::filesystem::create_directories(m_config);
        std::filesystem::create_directories(m_applications);
    }

    // A handler for `schemes` that appends every address it gets, one a line,
    // to a log (recorded()).
    void record(const std::vector<std::string>& schemes)
    {
        const auto script = m_applications.parent_path() / "record-opened.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_log.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        add_entry("vesko-test-recorder.desktop", entry_text("Recorder", script.string() + " %u", schemes), schemes);
        g_setenv("BROWSER", script.c_str(), TRUE);
    }

    // A desktop entry of the test's own making as the handler of `schemes`.
    void add_entry(const std::string& id, const std::string& text, const std::vector<std::string>& schemes)
    {
        std::ofstream(m_applications / id) << text;
        for (const std::string& scheme : schemes)
            m_defaults["x-scheme-handler/" + scheme] = id;
        std::ofstream list(m_config / "mimeapps.list");
        list << "[Default Applications]\n";
        for (const auto& [type, entry] : m_defaults)
            list << type << "=" << entry << "\n";
    }

    static std::string entry_text(const std::string& name, const std::string& exec,
        const std::vector<std::string>& schemes)
    {
        std::string types;
        for (const std::string& scheme : schemes)
            types += "x-scheme-handler/" + scheme + ";";
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + types
            + "\nNoDisplay=true\n";
    }

    // What the recording handler was given so far, in order.
    std::vector<std::string> recorded() const
    {
        std::vector<std::string> lines;
        std::ifstream log(m_log);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path m_config;
    std::filesystem::path m_applications;
    std::filesystem::path m_log;
    std::map<std::string, std::string> m_defaults;
};

} // namespace vesko::test
