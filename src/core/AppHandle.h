#pragma once

namespace vesko::core {

class Application;

// The cheap, copyable reference to the application that handlers capture. The
// application outlives every handler: it lives until the process ends.
class AppHandle {
public:
    explicit AppHandle(Application& app) : m_app(&app) { }
    Application& operator*() const { return *m_app; }
    Application* operator->() const { return m_app; }

private:
    Application* m_app;
};

} // namespace vesko::core
