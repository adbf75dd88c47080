#include "app/Assembly.h"

// Each packaged executable is compiled with its format (deb, rpm, appimage),
// so that the updater installs a release the way this one was installed.
#ifndef VESKO_PACKAGE_KIND
#define VESKO_PACKAGE_KIND None
#endif

int main(int argc, char** argv)
{
    auto app = vesko::app::assemble({argv, argv + argc}, vesko::core::PackageKind::VESKO_PACKAGE_KIND);
    return app->run_application();
}
