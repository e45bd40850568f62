// The thumbnail browser as the rest of the viewer sees it.
#pragma once

// Lists the shown folder (or album) again, after files of it were renamed.
void thumbs_refresh(void);
