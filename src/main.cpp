#include "app/Assembly.h"

int main(int argc, char** argv)
{
    auto app = vesko::app::assemble({argv, argv + argc});
    return app->run_application();
}
