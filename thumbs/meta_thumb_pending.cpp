// Stand-in: the EXIF thumbnail dialog (metathumb_open_dialog).
// Until it exists, "JPEG-Vorschaubild..." stops after the thumbnail search.
#include "thumbs/meta_dialog.h"

void metathumb_open_dialog(MetaReadJob*, uint64_t, uint64_t) {}
