// Stand-in: the JPEG metadata editor's dialog (metaedit_open_dialog).
// Until it exists, the comment and the IPTC rows open nothing.
#include "thumbs/meta_dialog.h"

void metaedit_open_dialog(MetaReadJob*, int) {}
