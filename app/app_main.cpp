// The executable's entry. The C and C++ runtimes start normally (static
// constructors and the threads library need it) and hand over at once.
#include <windows.h>

#include "app/app_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    app_entry();
}
