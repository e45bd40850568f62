/*
 * Implements the window-free decisions. viewer_command_state turns a CommandStateInput into 1, 0
 * or -1 for each command id. The other functions are standalone checks on clipboard formats, zoom
 * steps, PDF-view commands, PDF questions, known ids and join memory. Nothing here keeps state, so
 * the calls need no order.
 */
#include "viewer/viewer_commands_rules.h"

#include <algorithm>
#include <iterator>

namespace {

// Page stepping needs an image and a non-zero doc_kind; stepping back also needs page_index above
// 0.
int has_prev_page(const CommandStateInput* in) { return in->has_image && in->doc_kind != 0 && in->page_index > 0; }

int has_next_page(const CommandStateInput* in)
{
    // Widening to 64 bits keeps page_index 0xFFFFFFFF plus 1 from wrapping to 0.
    return in->has_image && in->doc_kind != 0 && static_cast<uint64_t>(in->page_index) + 1 < in->page_count;
}

// Saturating 64-bit arithmetic: a figure that would wrap stays at the top,
// where every limit check refuses it.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The a != 0 test avoids dividing by zero. For example, sat_mul(16, 2^60) gives UINT64_MAX,
// because 2^60 exceeds UINT64_MAX / 16.
uint64_t sat_mul(uint64_t a, uint64_t b) { return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b; }

}  // namespace

int viewer_command_state(const CommandStateInput* in, int command)
{
    const int image = in->has_image != 0;
    switch (command) {
    case VCMD_RENAME:
    case VCMD_REOPEN:
        return image && in->file_exists;
    case VCMD_SAVE:
    case VCMD_SAVE_AS:
    case VCMD_PRINT:
    case VCMD_DELETE:
    case VCMD_COPY:
    case VCMD_CLEAR_DISPLAY:
    case VCMD_AUTO_LUCKY:
    case VCMD_AUTO_CONTRAST:
    case VCMD_AUTO_COLOR:
    case VCMD_ROTATE_LEFT:
    case VCMD_ROTATE_RIGHT:
    case VCMD_RESIZE:
    case VCMD_EFFECTS:
        return image;
    case VCMD_UNDO:
        return in->undo_available != 0;
    case VCMD_REDO:
        return in->redo_available != 0;
    case VCMD_CUT:
    case VCMD_CROP:
        return image && in->has_selection;
    case VCMD_PASTE:
        return in->paste_available != 0;
    case VCMD_APPEND_RIGHT:
    case VCMD_APPEND_LEFT:
    case VCMD_APPEND_BELOW:
    case VCMD_APPEND_ABOVE:
        return image && in->paste_available;
    case VCMD_EMPTY_CLIPBOARD:
        return in->clipboard_any != 0;
    case VCMD_DRAWING:
        // Stays enabled while the panel is open, so the panel can be closed even without an image.
        return image || in->panel_open;
    case VCMD_GIMP:
        return image && in->gimp_found;
    case VCMD_PREV_PAGE:
        return has_prev_page(in);
    case VCMD_NEXT_PAGE:
        return has_next_page(in);
    case VCMD_METADATA:
        return image && in->has_path;
    default:
        // Every id not listed above gets -1.
        return -1;
    }
}

int viewer_clipboard_has_image(const uint32_t* formats, int count, uint32_t png_format, uint32_t image_png_format)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t f = formats[i];
        // The numeric values of CF_DIBV5, CF_DIB and CF_BITMAP.
        if (f == 17 || f == 8 || f == 2)
            return 1;
        // Requiring f != 0 stops a 0 entry from matching a registered format that was passed as 0.
        if (f != 0 && (f == png_format || f == image_png_format))
            return 1;
    }
    return 0;
}

// The 64-bit product keeps zoom × 5 from overflowing int. For example, 100 becomes 125, and zoom
// out takes 125 back to 100.
int viewer_zoom_in_step(int zoom) { return static_cast<int>(static_cast<int64_t>(zoom) * 5 / 4); }

int viewer_zoom_out_step(int zoom) { return static_cast<int>(static_cast<int64_t>(zoom) * 4 / 5); }

int viewer_command_leaves_pdf_view(int command)
{
    // Going by the enum, these are: save as, print, copy, undo, info, crop, effects, metadata,
    // cut, paste, the four paste-beside sides, rename, drawing, resize, save, both rotations,
    // GIMP, redo, the three automatic corrections and Tamsel.
    static const int kLeaving[] = {1001, 1002, 1004, 1005, 1006, 1008, 1019, 1023, 1024, 1025, 1026, 1027, 1028,
                                   1029, 1033, 1035, 1036, 1038, 1039, 1040, 1041, 1043, 1044, 1045, 1046, 1091};
    return std::find(std::begin(kLeaving), std::end(kLeaving), command) != std::end(kLeaving);
}

int viewer_command_pdf_question(int command, int doc_kind, int pdf_view_active)
{
    // Only doc_kind 2 asks anything.
    if (doc_kind != 2)
        return VIEWER_PDF_ASK_NONE;
    if (command == VCMD_PRINT)
        return VIEWER_PDF_ASK_PRINT;
    if ((command == VCMD_SAVE || command == VCMD_SAVE_AS) && pdf_view_active)
        return VIEWER_PDF_ASK_SAVE;
    return VIEWER_PDF_ASK_NONE;
}

int viewer_command_is_known(int command)
{
    // 1000..1046 is the contiguous block of the enum; the remaining known ids are listed one by
    // one.
    if (command >= 1000 && command <= 1046)
        return 1;
    return command == VCMD_SETTINGS || command == VCMD_TAMSEL || command == VCMD_EXIT ||
           command == VCMD_BATCH_RENAME || command == VCMD_LANGUAGE;
}

uint64_t viewer_pdf_join_memory(const PdfPageSize* sizes, uint32_t count, uint32_t canvas_width,
                                uint32_t canvas_height)
{
    uint64_t largest_page = 0;
    // The largest page is judged by pixel count in 64 bits. With count 0 it stays 0 and only the
    // canvas term counts.
    for (uint32_t i = 0; i < count; ++i)
        largest_page = std::max<uint64_t>(largest_page, static_cast<uint64_t>(sizes[i].width) * sizes[i].height);
    const uint64_t canvas = static_cast<uint64_t>(canvas_width) * canvas_height;
    // For example, a 1000 × 3000 canvas costs 16 × 3,000,000 = 48,000,000. A largest page of 1000
    // × 1000 adds 12,000,000, for 60,000,000 in all.
    return sat_add(sat_mul(16, canvas), sat_mul(12, largest_page));
}
