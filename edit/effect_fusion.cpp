/*
 * Runs the exposure fusion command from the file choice to the finished bitmap.
 * effect_fusion_start shows the notice and lets the user pick files. split_selection turns the
 * dialog's selection into full paths, and the command hands a FusionJob to effect_fusion_thread
 * behind the wait dialog. The worker walks every shot twice, in order, each time through
 * process_shot: load_shot decodes the file, process_shot checks its size and opacity, then feeds
 * the first or second pass of the arithmetic. make_result finally collapses the shared FusionState
 * into a new bitmap. The job's status, result and progress are the only way back to the command,
 * which alone shows messages.
 */
#include "edit/effect_fusion.h"

#include <commdlg.h>
#include <objbase.h>

#include <cwchar>

#include "core/ui_file_dialog.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "decode/decode_avif.h"
#include "decode/decode_by_extension.h"
#include "decode/decode_chain.h"
#include "decode/decode_orient.h"
#include "decode/decode_png.h"
#include "decode/decode_webp.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

namespace {

constexpr const wchar_t* kCaption = L"Belichtungsfusion";
// Room for the folder and up to 32 names of up to 260 characters and more.
constexpr uint32_t kSelectionChars = 131072;
// split_selection refuses any folder, backslash and name that together exceed this many
// characters.
constexpr size_t kMaxPathChars = 32767;

// Null means the system's memory status is read. Only the pointer is kept, so the struct handed to
// effect_fusion_set_memory_status must stay alive while runs use it.
const FusionMemoryStatus* g_memory_status = nullptr;

bool memory_allows(uint64_t bytes)
{
    const FusionMemoryStatus* status = g_memory_status;
    if (status)
        return image_memory_allows(status->total_physical, status->available_physical, status->available_page_file,
                                   bytes);
    return image_memory_status_allows(bytes);
}

// Compares the text from the last dot on, ignoring case, and only when that dot comes after the
// last backslash. "C:\a.b\shot.PNG" matches ".png", while "C:\x.png\shot" has no extension and
// matches nothing.
bool extension_is(const wchar_t* path, const wchar_t* extension)
{
    const wchar_t* dot = std::wcsrchr(path, L'.');
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return dot && (!slash || dot > slash) && _wcsicmp(dot, extension) == 0;
}

// Decodes one shot by its extension and turns it upright.
bool load_shot(const wchar_t* path, Gdiplus::GpImage** out)
{
    Gdiplus::GpImage* image = nullptr;
    bool ok = false;
    // PNG, WebP and AVIF have their own decoders. Every other extension tries the extension-based
    // chain first and then GDI+ directly.
    if (extension_is(path, L".png")) {
        SourceBytes* bytes = nullptr;
        ok = decode_load_png(path, &image, &bytes) == DECODE_PNG_OK;
        // The PNG decoder's source bytes are not needed once the image exists, so they are
        // released at once.
        image_bytes_release(bytes);
    } else if (extension_is(path, L".webp")) {
        ok = decode_load_webp(path, &image) == 0;
    } else if (extension_is(path, L".avif")) {
        ok = decode_load_avif(path, &image) == 0;
    } else {
        ok = decode_load_by_extension(path, &image) == 0 || decode_gdiplus_load_file(path, &image);
    }
    // A decoder may fail after creating an image, so the image is disposed here as well.
    if (!ok || !image) {
        image_dispose(image);
        return false;
    }
    // Orientation is applied before the size is read, so a rotated shot is compared upright with
    // the others.
    decode_apply_exif_orientation(image);
    *out = image;
    return true;
}

// One shot of one pass: load, check, hand to the arithmetic. False ends the
// run; the job's status then says why (a cancel needs no status).
bool process_shot(FusionJob* job, FusionState* state, bool* have_state, uint32_t pass, uint32_t index)
{
    Gdiplus::GpImage* shot = nullptr;
    ImageLock lock;
    PixelView view;
    uint32_t width = 0, height = 0;
    // Stays FUSION_FAILED when the arithmetic itself refuses, such as a file that changed between
    // the passes. It is written to the job only on failure.
    int32_t status = FUSION_FAILED;
    bool ok = load_shot(job->paths[index], &shot);
    if (!ok)
        status = FUSION_READ_FAILED;
    // A zero memory estimate means a side or pixel count outside the common limits, so it is
    // reported as a size problem.
    if (ok && (!image_get_size_checked(shot, &width, &height) || effect_fusion_memory_estimate(width, height) == 0)) {
        ok = false;
        status = FUSION_SIZE;
    }
    if (ok && !*have_state) {
        // The first shot decides the size; memory is checked before any
        // large buffer exists.
        ok = memory_allows(effect_fusion_memory_estimate(width, height)) &&
             effect_fusion_state_init(state, width, height, job->count, effect_fusion_cancelled, job);
        if (!ok)
            status = FUSION_MEMORY;
        *have_state = ok;
        // Set even when the state could not be made.
        job->width = width;
        job->height = height;
    }
    // Every later shot, in either pass, must match the first shot's size exactly.
    if (ok && (width != state->width || height != state->height)) {
        ok = false;
        status = FUSION_SIZE;
    }
    if (ok && !image_lock_view(shot, kImageLockRead, &lock, &view)) {
        ok = false;
        status = FUSION_READ_FAILED;
    }
    // Checked in both passes. A cancel during the check also returns false and sets
    // FUSION_TRANSPARENT, but the command shows no message once the cancel flag is set.
    if (ok && !effect_fusion_opaque(state, view.data, view.stride)) {
        ok = false;
        status = FUSION_TRANSPARENT;
    }
    if (ok)
        ok = pass == 0 ? effect_fusion_first_pass(state, index, view.data, view.stride)
                       : effect_fusion_second_pass(state, index, view.data, view.stride);
    // Unlocking and disposing run on every path, so no shot stays open across the loop.
    image_unlock_view(&lock);
    image_dispose(shot);
    if (!ok)
        job->status = status;
    return ok;
}

// After both passes: the result bitmap from the collapsed pyramid.
bool make_result(FusionJob* job, FusionState* state)
{
    Gdiplus::GpImage* image = nullptr;
    if (!image_create_argb32(state->width, state->height, &image)) {
        job->status = FUSION_MEMORY;
        return false;
    }
    ImageLock lock;
    PixelView view;
    bool ok = false;
    if (!image_lock_view(image, kImageLockWrite, &lock, &view)) {
        job->status = FUSION_READ_FAILED;
    } else {
        ok = effect_fusion_collapse(state, view.data, view.stride);
        if (!ok)
            job->status = FUSION_FAILED;
    }
    // An unlock failure only counts when the collapse worked; otherwise the earlier status stands.
    if (!image_unlock_view(&lock) && ok) {
        ok = false;
        job->status = FUSION_READ_FAILED;
    }
    if (!ok) {
        image_dispose(image);
        return false;
    }
    // Ownership of the bitmap passes to the job; the command either takes it or disposes it.
    job->result = image;
    return true;
}

// The selection of a multiple-choice open dialog: the folder, then the
// names, each ended by a NUL, the list by a second NUL. Fills paths (heap
// strings the caller frees) and *count; 0 done, 1 a wrong number of files
// or a path too long, 2 out of memory.
int split_selection(const wchar_t* buffer, wchar_t** paths, uint32_t* count)
{
    const wchar_t* folder = buffer;
    const size_t folder_length = std::wcslen(folder);
    uint32_t n = 0;
    // Example: "C:\pics", "a.jpg", "b.jpg" give "C:\pics\a.jpg" and "C:\pics\b.jpg", with count 2
    // and result 0. One chosen file arrives as a single full path followed by the final NUL, so
    // the loop finds no name and the result is 1.
    for (const wchar_t* name = folder + folder_length + 1; *name; name += std::wcslen(name) + 1) {
        // The 33rd name ends the split before anything is allocated for it.
        if (n == kFusionMaxShots)
            return 1;
        const size_t length = folder_length + 1 + std::wcslen(name);
        if (length > kMaxPathChars)
            return 1;
        wchar_t* path = static_cast<wchar_t*>(image_alloc_array(length + 1, sizeof(wchar_t)));
        if (!path)
            return 2;
        std::wmemcpy(path, folder, folder_length);
        path[folder_length] = L'\\';
        std::wcscpy(path + folder_length + 1, name);
        // *count is updated after every stored path, so the caller can free what was built even
        // after an early return.
        paths[n++] = path;
        *count = n;
    }
    return n < kFusionMinShots ? 1 : 0;
}

}  // namespace

void effect_fusion_set_memory_status(const FusionMemoryStatus* status)
{
    g_memory_status = status;
}

bool effect_fusion_cancelled(void* job)
{
    // Used by the worker loop and, through the state's cancel callback, by the arithmetic between
    // rows.
    return util_flag_test(&static_cast<FusionJob*>(job)->cancel) != 0;
}

const wchar_t* effect_fusion_status_text(int32_t status)
{
    // FUSION_FAILED and FUSION_READ_FAILED share the general message.
    switch (status) {
    case FUSION_MEMORY:
        return L"Für diese Belichtungsreihe ist nicht genügend freier Speicher vorhanden.";
    case FUSION_TRANSPARENT:
        return L"Die Aufnahmen dürfen keine transparenten Pixel enthalten.";
    case FUSION_SIZE:
        return L"Alle Aufnahmen müssen dieselbe Pixelgröße haben (höchstens 64 Megapixel).";
    default:
        return L"Die Belichtungsreihe konnte nicht verarbeitet werden.";
    }
}

DWORD effect_fusion_thread(void* argument)
{
    FusionJob* job = static_cast<FusionJob*>(argument);
    // The worker enters its own multi-threaded apartment before any decoding and leaves it at the
    // end. A failure here ends the run before any shot is read.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        job->status = FUSION_READ_FAILED;
        return 0;
    }
    FusionState state;
    bool have_state = false;
    bool ok = true;
    // Pass 0 visits all shots to sum the weights. Pass 1 needs those sums, so it starts only after
    // pass 0 has finished. Either loop stops at the first failure or cancel.
    for (uint32_t pass = 0; pass < 2 && ok; ++pass) {
        for (uint32_t i = 0; i < job->count && ok; ++i) {
            if (effect_fusion_cancelled(job)) {
                ok = false;
                break;
            }
            ok = process_shot(job, &state, &have_state, pass, i);
            if (ok)
                job->progress.exchange(static_cast<int32_t>(i + pass * job->count + 1));
        }
    }
    if (ok && make_result(job, &state))
        job->progress.exchange(static_cast<int32_t>(2 * job->count + 1));
    // Runs after failed and cancelled runs too, so whatever buffers the state holds are released
    // here.
    effect_fusion_state_free(&state);
    CoUninitialize();
    return 0;
}

bool effect_fusion_start(HWND owner, HINSTANCE instance, Gdiplus::GpImage** out, uint32_t* width, uint32_t* height)
{
    *out = nullptr;
    ui_message_box_tr(owner,
                      L"Bitte 2 bis 32 deckungsgleiche Aufnahmen mit gleicher Pixelgröße und unterschiedlichen "
                      L"Belichtungen wählen. Die Bilder werden nicht ausgerichtet. Bewegte Motive können "
                      L"Geisterbilder erzeugen. Das Ergebnis ist ein normales Bild, keine HDR-Radiance-Datei.",
                      kCaption, MB_OK | MB_ICONINFORMATION);

    // Zeroed so the dialog starts with an empty file name.
    auto* buffer = static_cast<wchar_t*>(image_alloc_array_zeroed(kSelectionChars, sizeof(wchar_t)));
    if (!buffer)
        return false;
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Bilder\0*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.bmp;*.webp;*.avif\0";
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = kSelectionChars;
    dialog.lpstrTitle = L"Belichtungsreihe auswählen";
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancel or a dialog failure ends the command without a message.
    if (!ui_file_dialog(&dialog, 0)) {
        image_free(buffer);
        return false;
    }

    // Zero-filled so the loop at the end can walk all slots, whether or not split_selection filled
    // them.
    wchar_t* paths[kFusionMaxShots] = {};
    uint32_t count = 0;
    const int split = split_selection(buffer, paths, &count);
    // The selection buffer is not needed once the paths are built from it.
    image_free(buffer);
    bool made = false;
    if (split == 1) {
        ui_message_box_tr(owner, L"Bitte 2 bis 32 Bilddateien auswählen.", kCaption, MB_OK | MB_ICONINFORMATION);
    } else if (split == 0) {
        FusionJob job;
        // The job only borrows these strings; they are freed below after the run.
        for (uint32_t i = 0; i < count; ++i)
            job.paths[i] = paths[i];
        job.count = count;
        const int ended = ui_run_with_progress(owner, instance, kCaption, effect_fusion_thread, &job, &job.cancel,
                                               nullptr, &job.progress, 2 * count + 1);
        // Only a dialog that returns 1 with a result hands the bitmap over. Width and height come
        // from the first shot.
        if (ended == 1 && job.result) {
            *out = job.result;
            *width = job.width;
            *height = job.height;
            made = true;
        } else {
            // A result the dialog did not hand over (Cancel at the very end,
            // or the dialog failing after the work finished) is not kept.
            image_dispose(job.result);
            // A cancelled run stays silent; any other failure shows the text for job.status.
            if (!util_flag_test(&job.cancel))
                ui_message_box_tr(owner, effect_fusion_status_text(job.status), kCaption, MB_OK | MB_ICONERROR);
        }
    }
    for (wchar_t* path : paths)
        image_free(path);
    return made;
}
