#include "viewer/viewer_open.h"

#include "diag/diag.h"

int viewer_open_path(const wchar_t* path)
{
    diag_log_action("viewer-open-file", path, 0);
    return 0;
}
